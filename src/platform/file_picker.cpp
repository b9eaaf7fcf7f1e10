#include "platform/file_picker.h"

#include "foundation/errors.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>

#include <coroutine>

namespace velto {

namespace {

// Resumes with the chosen paths when the dialog finishes, or with none when it is
// destroyed unfinished (its parent went).
struct FilesDialogAwaiter {
    QPointer<QFileDialog> dialog;
    QStringList paths;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    bool await_ready() const { return !dialog; }
    void await_suspend(std::coroutine_handle<> h)
    {
        finished = QObject::connect(dialog.data(), &QDialog::finished, dialog.data(), [this, h](int result) {
            if (result == QDialog::Accepted)
                paths = dialog->selectedFiles();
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
    QStringList await_resume() const { return paths; }
};

QFileDialog *openFilesDialog(QWidget *parent, QFileDialog::FileMode mode, const QString &filter)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filter);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

bool isJpegName(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
}

} // namespace

QByteArray reencodeJpeg(const QByteArray &bytes)
{
    QBuffer in;
    in.setData(bytes);
    QImageReader reader(&in, "jpeg");
    reader.setAutoTransform(true);
    reader.setAllocationLimit(256);
    const QImage image = reader.read();
    if (image.isNull())
        throw FormatError(QStringLiteral("not a readable JPEG: %1").arg(reader.errorString()));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kPickedJpegQuality);
    if (!writer.write(image))
        throw FormatError(QStringLiteral("JPEG could not be written: %1").arg(writer.errorString()));
    return out;
}

PickedFile pickedFileAt(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return {name, [path, name] {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    throw StateError(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
                const QByteArray bytes = file.readAll();
                return isJpegName(name) ? reencodeJpeg(bytes) : bytes;
            }};
}

QCoro::Task<QList<PickedFile>> FileDialogFilePicker::pickImages(QWidget *parent, bool several)
{
    FilesDialogAwaiter finishing{openFilesDialog(parent,
                                                 several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile,
                                                 QStringLiteral("Images (*.png *.webp *.jpg *.jpeg *.gif)")),
                                 {},
                                 {},
                                 {}};
    const QStringList paths = co_await finishing;
    QList<PickedFile> out;
    for (const QString &path : paths)
        out.append(pickedFileAt(path));
    co_return out;
}

QCoro::Task<std::optional<PickedFile>> FileDialogFilePicker::pickVideo(QWidget *parent)
{
    FilesDialogAwaiter finishing{
        openFilesDialog(parent, QFileDialog::ExistingFile, QStringLiteral("Videos (*.mp4 *.gif)")), {}, {}, {}};
    const QStringList paths = co_await finishing;
    if (paths.isEmpty())
        co_return std::nullopt;
    co_return pickedFileAt(paths.constFirst());
}

std::shared_ptr<FilePicker> filePickerProvider(AppContainer &c)
{
    return c.get(filePickerProviderKey,
                 [] { return std::static_pointer_cast<FilePicker>(std::make_shared<FileDialogFilePicker>()); });
}

} // namespace velto
