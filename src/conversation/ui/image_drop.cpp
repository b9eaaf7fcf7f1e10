#include "conversation/ui/image_drop.h"

#include "conversation/conversation_controller.h"
#include "messaging/picture_probe.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace velto {

bool isImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return false;
    if (!QImageReader::imageFormat(path).isEmpty())
        return true;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && looksLikeHeif(f.read(64));
}

GivenImages imagesFromMimeData(const QMimeData *data)
{
    GivenImages out;
    if (!data)
        return out;
    if (data->hasUrls()) {
        for (const QUrl &url : data->urls())
            if (url.isLocalFile() && isImageFile(url.toLocalFile()))
                out.files << url.toLocalFile();
    }
    if (out.files.isEmpty() && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.save(&buffer, "PNG"))
                out.pngs << png;
        }
    }
    return out;
}

bool holdsImages(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    if (data->hasUrls())
        for (const QUrl &url : data->urls())
            if (url.isLocalFile() && isImageFile(url.toLocalFile()))
                return true;
    return false;
}

QCoro::Task<> sendGivenImages(QPointer<ConversationController> controller, GivenImages images)
{
    for (const QString &file : images.files) {
        if (!controller)
            co_return;
        co_await controller->attachImageFile(file);
    }
    for (const QByteArray &png : images.pngs) {
        if (!controller)
            co_return;
        co_await controller->attachImageBytes(png, QStringLiteral("image/png"));
    }
}

ImageDropFilter::ImageDropFilter(QWidget *target, Sink sink) : QObject(target), m_sink(std::move(sink))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool ImageDropFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *e = static_cast<QDragMoveEvent *>(event);
        if (holdsImages(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const GivenImages images = imagesFromMimeData(e->mimeData());
        if (images.isEmpty()) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        m_sink(images);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace velto
