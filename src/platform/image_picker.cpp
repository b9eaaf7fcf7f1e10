#include "platform/image_picker.h"

#include "foundation/errors.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>

#include <coroutine>

namespace velto {

QImage scaledToFit(const QImage &image, QSize maxSize)
{
    if (image.isNull() || (image.width() <= maxSize.width() && image.height() <= maxSize.height()))
        return image;
    return image.scaled(maxSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage readImageFile(const QString &path, QSize maxSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decoding is bounded: a picture far larger than any photo is refused.
    reader.setAllocationLimit(256);
    const QImage image = reader.read();
    if (image.isNull())
        throw FormatError(QStringLiteral("not a readable image: %1").arg(reader.errorString()));
    return scaledToFit(image, maxSize);
}

namespace {

// Resumes when the dialog finishes, or when it is destroyed unfinished (its parent
// went): no path then.
struct DialogAwaiter {
    QPointer<QFileDialog> dialog;
    std::optional<QString> path;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    bool await_ready() const { return !dialog; }
    void await_suspend(std::coroutine_handle<> h)
    {
        finished = QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), [this, h](int result) {
            if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
                path = dialog->selectedFiles().constFirst();
            QObject::disconnect(destroyed);
            QObject::disconnect(finished);
            h.resume();
        });
        destroyed = QObject::connect(dialog.data(), &QObject::destroyed, [this, h] {
            QObject::disconnect(finished);
            QObject::disconnect(destroyed);
            h.resume();
        });
    }
    std::optional<QString> await_resume() const { return path; }
};

} // namespace

QCoro::Task<std::optional<QImage>> FileDialogImagePicker::pickImage(QWidget *parent, QSize maxSize)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif)"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    DialogAwaiter finishing{dialog, std::nullopt, {}, {}};
    const std::optional<QString> path = co_await finishing;
    if (!path)
        co_return std::nullopt;
    co_return readImageFile(*path, maxSize);
}

std::shared_ptr<ImagePicker> imagePickerProvider(AppContainer &c)
{
    return c.get(imagePickerProviderKey,
                 [] { return std::static_pointer_cast<ImagePicker>(std::make_shared<FileDialogImagePicker>()); });
}

} // namespace velto
