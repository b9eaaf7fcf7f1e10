#pragma once
// Picks files whose bytes go somewhere as they are (a creator's images and videos):
// one or several images, or one video. The bytes are read only when asked, so a file
// that cannot be read fails where its upload would have started.
#include "foundation/app_container.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace velto {

struct PickedFile {
    QString label; // the file's name, without its folder
    // The bytes to send; a StateError (unreadable file) or FormatError (a JPEG that
    // does not decode) when they cannot be had.
    std::function<QByteArray()> read;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Images in the order the user chose them (one unless `several`); empty when the
    // user cancelled or `parent` went meanwhile. A JPEG is sent re-encoded at quality
    // 85, other images as they are.
    virtual QCoro::Task<QList<PickedFile>> pickImages(QWidget *parent, bool several) = 0;
    // One video (or animation), or nothing when cancelled.
    virtual QCoro::Task<std::optional<PickedFile>> pickVideo(QWidget *parent) = 0;
};

// The quality a picked JPEG is re-encoded at.
inline constexpr int kPickedJpegQuality = 85;

// The entry for the file at `path`: its name from the path, and a reader that
// re-encodes it when it is a JPEG (by its name's ending, in any case).
PickedFile pickedFileAt(const QString &path);
// `bytes` of a JPEG decoded (turned as its metadata says, under an allocation
// limit) and written again at `kPickedJpegQuality`; a FormatError when unreadable.
QByteArray reencodeJpeg(const QByteArray &bytes);

// The platform's file dialog, opened window-modal over `parent`.
class FileDialogFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickImages(QWidget *parent, bool several) override;
    QCoro::Task<std::optional<PickedFile>> pickVideo(QWidget *parent) override;
};

VELTO_PROVIDER_KEY(filePickerProvider, FilePicker);
std::shared_ptr<FilePicker> filePickerProvider(AppContainer &c);

} // namespace velto
