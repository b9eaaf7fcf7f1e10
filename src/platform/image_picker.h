#pragma once
// Picks one image file for the user and reads it, scaled down to fit a box.
#include "foundation/app_container.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

class QWidget;

namespace velto {

class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    // One image chosen by the user, scaled to fit `maxSize` (never enlarged);
    // nothing when the user cancelled or `parent` went meanwhile. A file that is not
    // a readable image is a FormatError.
    virtual QCoro::Task<std::optional<QImage>> pickImage(QWidget *parent, QSize maxSize) = 0;
};

// Reads the image file at `path`, turned as its metadata says, scaled to fit
// `maxSize` with its proportions kept; a FormatError when it cannot be read.
QImage readImageFile(const QString &path, QSize maxSize);
// `image` scaled (smoothly, proportions kept) to fit `maxSize`; smaller ones as they are.
QImage scaledToFit(const QImage &image, QSize maxSize);

// The platform's file dialog, opened window-modal over `parent`.
class FileDialogImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::optional<QImage>> pickImage(QWidget *parent, QSize maxSize) override;
};

VELTO_PROVIDER_KEY(imagePickerProvider, ImagePicker);
std::shared_ptr<ImagePicker> imagePickerProvider(AppContainer &c);

} // namespace velto
