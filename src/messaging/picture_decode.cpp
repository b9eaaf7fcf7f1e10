#include "messaging/picture_decode.h"

#include "crypto/bridge/native_errors.h"
#include "foundation/errors.h"
#include "messaging/heif_library.h"
#include "messaging/picture_probe.h"

#include <QBuffer>
#include <QDebug>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <optional>

namespace velto {

namespace {

// The picture's bytes for an image reader: once the time bound has passed, or the
// caller gave up, every further read fails, so a slow decoder stops at its next read.
class BoundedPictureBuffer : public QBuffer {
public:
    BoundedPictureBuffer(const QByteArray &bytes, QDeadlineTimer deadline, const std::atomic_bool *cancel)
        : m_deadline(deadline), m_cancel(cancel)
    {
        setData(bytes);
    }
    bool timedOut() const { return m_timedOut; }
    bool cancelled() const { return m_cancelled; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_cancel && m_cancel->load(std::memory_order_relaxed))
            m_cancelled = true;
        else if (m_deadline.hasExpired())
            m_timedOut = true;
        if (m_cancelled || m_timedOut) {
            setErrorString(QStringLiteral("decode stopped"));
            return -1;
        }
        return QBuffer::readData(data, maxSize);
    }

private:
    QDeadlineTimer m_deadline;
    const std::atomic_bool *m_cancel;
    bool m_timedOut = false;
    bool m_cancelled = false;
};

MediaPicture outcome(PictureOutcome o, QSize source = {})
{
    MediaPicture p;
    p.outcome = o;
    p.sourceSize = source;
    return p;
}

bool withinPixels(QSize size, const PictureLimits &limits)
{
    return size.isValid() && !size.isEmpty() && qint64(size.width()) * size.height() <= limits.maxPixels &&
           size.width() <= limits.maxEdge && size.height() <= limits.maxEdge;
}

qint64 memoryLimitBytes(const PictureLimits &limits) { return qint64(limits.memoryMb) * 1024 * 1024; }

qint64 rgbaBytes(QSize s) { return qint64(std::max(0, s.width())) * std::max(0, s.height()) * 4; }

// The size a decode should come out at for the request: inside the box, or just
// covering it; never larger than the source.
QSize wantedSize(QSize source, const PictureRequest &request)
{
    if (!request.box.isValid() || request.box.isEmpty())
        return source;
    const QSize s = source.scaled(
        request.box, request.fit == PictureRequest::Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    if (s.width() >= source.width() || s.height() >= source.height())
        return source;
    return s.expandedTo(QSize(1, 1));
}

QImage roundCorners(const QImage &image, int radius)
{
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rounded.rect()), radius, radius);
    p.setClipPath(path);
    p.drawImage(0, 0, image);
    p.end();
    return rounded;
}

// Scales and crops a decoded picture into the request's shape. A cover is cropped
// before it is scaled, so a long strip never becomes a huge intermediate picture.
QImage shape(QImage image, const PictureRequest &request)
{
    if (image.isNull() || !request.box.isValid() || request.box.isEmpty())
        return image;
    const QSize box = request.box;
    if (request.fit == PictureRequest::Fit::Inside) {
        if (image.width() > box.width() || image.height() > box.height())
            image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else {
        const QSize crop = box.scaled(image.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        const QRect centre(QPoint((image.width() - crop.width()) / 2, (image.height() - crop.height()) / 2), crop);
        if (crop == box) {
            if (centre != image.rect())
                image = image.copy(centre);
        } else if (image.depth() == 32) {
            // Scaled straight from the centre of the decoded picture, without a copy of it first.
            const QImage view(image.constScanLine(centre.top()) + qsizetype(centre.left()) * 4, centre.width(),
                              centre.height(), image.bytesPerLine(), image.format());
            image = view.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            image = image.copy(centre).scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (request.cornerRadius > 0)
        image = roundCorners(image, request.cornerRadius);
    else if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32)
        image =
            image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

MediaPicture decodeWithReader(const QByteArray &bytes, PictureFormat format, const PictureRequest &request,
                              const PictureLimits &limits, QDeadlineTimer deadline, const std::atomic_bool *cancel)
{
    JpegProbe jpeg;
    if (format == PictureFormat::Jpeg) {
        jpeg = probeJpeg(bytes);
        if (jpeg.scans > kMaxJpegScans)
            return outcome(PictureOutcome::OverLimit, jpeg.size);
    }
    BoundedPictureBuffer buffer(bytes, deadline, cancel);
    buffer.open(QIODevice::ReadOnly);
    // The format is the one the bytes showed: no other plugin gets to guess.
    QImageReader reader(&buffer, pictureFormatName(format).toLatin1());
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limits.memoryMb);
    const QSize source = format == PictureFormat::Jpeg ? jpeg.size : reader.size();
    const auto stopped = [&buffer, &source]() -> std::optional<MediaPicture> {
        if (buffer.cancelled())
            return outcome(PictureOutcome::Cancelled, source);
        if (buffer.timedOut())
            return outcome(PictureOutcome::TimedOut, source);
        return std::nullopt;
    };
    if (const auto early = stopped())
        return *early;
    if (!source.isValid() || source.isEmpty())
        return outcome(PictureOutcome::NotAPicture);
    if (!withinPixels(source, limits))
        return outcome(PictureOutcome::OverLimit, source);

    // The request's box in the orientation the decoder works in.
    PictureRequest raw = request;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        raw.box.transpose();
    const QSize wanted = wantedSize(source, raw);
    const bool scaledDecode = wanted != source && reader.supportsOption(QImageIOHandler::ScaledSize);
    qint64 work = 0;
    if (scaledDecode) {
        // The JPEG decoder scales by a power of two down to at least the wanted size,
        // and the reader then scales the rest.
        int denom = 1;
        while (denom < 8 && source.width() / (denom * 2) >= wanted.width() &&
               source.height() / (denom * 2) >= wanted.height())
            denom *= 2;
        work = rgbaBytes(source / denom) + rgbaBytes(wanted);
        reader.setScaledSize(wanted);
    } else {
        work = rgbaBytes(source) + rgbaBytes(wanted);
    }
    work += jpeg.coefficientBytes;
    if (work > memoryLimitBytes(limits))
        return outcome(PictureOutcome::OverLimit, source);

    QImage image = reader.read();
    if (const auto late = stopped())
        return *late;
    if (image.isNull())
        return outcome(PictureOutcome::NotAPicture, source);
    // What the decoder produced, not what the header said.
    const QSize produced = image.size();
    const QSize expected = scaledDecode ? wanted : source;
    const bool turned = produced.transposed() == expected && produced != expected;
    if (!withinPixels(produced, limits) || (produced != expected && !turned))
        return outcome(PictureOutcome::OverLimit, source);
    MediaPicture out;
    out.outcome = PictureOutcome::Decoded;
    out.sourceSize = reader.transformation() & QImageIOHandler::TransformationRotate90 ? source.transposed() : source;
    out.image = shape(std::move(image), request);
    return out;
}

MediaPicture decodeHeif(const QByteArray &bytes, const PictureRequest &request, const PictureLimits &limits,
                        QDeadlineTimer deadline, const std::atomic_bool *cancel)
{
    // The size the coded streams themselves give, however the container describes them.
    const HeifProbe probe = probeHeif(bytes);
    if (probe.codedImages == 0)
        return outcome(PictureOutcome::NotAPicture);
    if (probe.largestPixels > limits.maxPixels || probe.longestEdge > limits.maxEdge)
        return outcome(PictureOutcome::OverLimit, probe.largest);
    // The decoder holds the planes of the coded picture and their RGBA conversion.
    const qint64 work = probe.largestPixels * 6 + rgbaBytes(wantedSize(probe.largest, request));
    if (work > memoryLimitBytes(limits))
        return outcome(PictureOutcome::OverLimit, probe.largest);
    if (cancel && cancel->load())
        return outcome(PictureOutcome::Cancelled, probe.largest);
    if (deadline.hasExpired())
        return outcome(PictureOutcome::TimedOut, probe.largest);

    std::shared_ptr<const HeifLibrary> heif;
    try {
        heif = HeifLibrary::shared();
    } catch (const LibraryLoadError &e) {
        qWarning().noquote() << e.message();
        return outcome(PictureOutcome::Unavailable, probe.largest);
    }
    heif_context *ctx = heif->contextAlloc();
    if (!ctx)
        return outcome(PictureOutcome::NotAPicture);
    heif->setMaximumImageSizeLimit(ctx, limits.maxEdge);
    heif_image_handle *handle = nullptr;
    heif_image *img = nullptr;
    MediaPicture out = outcome(PictureOutcome::NotAPicture, probe.largest);
    if (heif->readFromMemoryWithoutCopy(ctx, bytes.constData(), size_t(bytes.size()), nullptr).code == heif_error_Ok &&
        heif->primaryImageHandle(ctx, &handle).code == heif_error_Ok) {
        const QSize claimed(heif->handleWidth(handle), heif->handleHeight(handle));
        out.sourceSize = claimed;
        if (!withinPixels(claimed, limits)) {
            out.outcome = PictureOutcome::OverLimit;
        } else if (heif->decodeImage(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
                   heif_error_Ok) {
            int stride = 0;
            const uint8_t *data = heif->planeReadonly(img, heif_channel_interleaved, &stride);
            const QSize produced(heif->imageWidth(img, heif_channel_interleaved),
                                 heif->imageHeight(img, heif_channel_interleaved));
            // What the decoder produced is held to the limits and to what the file showed.
            if (!withinPixels(produced, limits) ||
                qint64(produced.width()) * produced.height() > std::max(probe.largestPixels, qint64(1))) {
                out.outcome = PictureOutcome::OverLimit;
            } else if (data && stride >= produced.width() * 4) {
                // Shaped from the decoder's own pixels; what comes out never points into them.
                const QImage view(data, produced.width(), produced.height(), stride, QImage::Format_RGBA8888);
                QImage shaped = shape(view, request);
                if (shaped.constBits() == data)
                    shaped = shaped.copy();
                out.image = std::move(shaped);
                out.outcome = out.image.isNull() ? PictureOutcome::NotAPicture : PictureOutcome::Decoded;
            }
        }
    }
    if (img)
        heif->imageRelease(img);
    if (handle)
        heif->handleRelease(handle);
    heif->contextFree(ctx);
    return out;
}

} // namespace

QString pictureOutcomeName(PictureOutcome o)
{
    switch (o) {
    case PictureOutcome::Decoded:
        return QStringLiteral("decoded");
    case PictureOutcome::Unavailable:
        return QStringLiteral("unavailable");
    case PictureOutcome::NotAPicture:
        return QStringLiteral("not a picture");
    case PictureOutcome::OverLimit:
        return QStringLiteral("over limit");
    case PictureOutcome::TimedOut:
        return QStringLiteral("timed out");
    case PictureOutcome::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

MediaPicture decodePicture(const QByteArray &bytes, const PictureRequest &request, const PictureLimits &limits,
                           const std::atomic_bool *cancel)
{
    const QDeadlineTimer deadline(limits.timeMs > 0 ? QDeadlineTimer(limits.timeMs)
                                                    : QDeadlineTimer(QDeadlineTimer::Forever));
    const PictureFormat format = sniffPictureFormat(bytes);
    if (format == PictureFormat::Unknown)
        return outcome(PictureOutcome::NotAPicture);
    try {
        if (format == PictureFormat::Heif)
            return decodeHeif(bytes, request, limits, deadline, cancel);
        return decodeWithReader(bytes, format, request, limits, deadline, cancel);
    } catch (const FormatError &) {
        return outcome(PictureOutcome::NotAPicture);
    } catch (const std::bad_alloc &) {
        return outcome(PictureOutcome::OverLimit);
    }
}

} // namespace velto
