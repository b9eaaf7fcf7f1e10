#pragma once
// What the conversation needs of the desktop that tests replace: a picker of image
// files. Sent pictures go as the file's own bytes (an animated GIF stays animated),
// so this picker hands over the path, not a decoded image (platform/image_picker.h).
#include "foundation/app_container.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class ImageFilePicker {
public:
    virtual ~ImageFilePicker() = default;
    // The path of one picked image; none when the user picked nothing.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
};

// A file dialog filtered to images.
class FileDialogImageFilePicker final : public ImageFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage() override;
};

VELTO_PROVIDER_KEY(imageFilePickerProvider, ImageFilePicker);
std::shared_ptr<ImageFilePicker> imageFilePickerProvider(AppContainer &c);

} // namespace velto
