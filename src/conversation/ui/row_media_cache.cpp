#include "conversation/ui/row_media_cache.h"

#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "messaging/media_crypto_service.h"

#include <QBuffer>
#include <QDebug>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <libheif/heif.h>

namespace velto {

namespace {

QImage scaledToEdge(QImage image, int maxEdge)
{
    if (image.isNull() || maxEdge <= 0 || std::max(image.width(), image.height()) <= maxEdge)
        return image;
    return image.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// libheif decodes the whole picture: its size is checked against the limit first.
QImage decodeHeif(const QByteArray &bytes, int maxEdge, int allocationLimitMb)
{
    heif_context *ctx = heif_context_alloc();
    if (!ctx)
        return {};
    QImage out;
    heif_image_handle *handle = nullptr;
    heif_image *img = nullptr;
    heif_context_set_maximum_image_size_limit(ctx, 16384);
    if (heif_context_read_from_memory_without_copy(ctx, bytes.constData(), size_t(bytes.size()), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(ctx, &handle).code == heif_error_Ok) {
        const qint64 w = heif_image_handle_get_width(handle);
        const qint64 h = heif_image_handle_get_height(handle);
        if (w > 0 && h > 0 && w * h * 4 <= qint64(allocationLimitMb) * 1024 * 1024 &&
            heif_decode_image(handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
                heif_error_Ok) {
            int stride = 0;
            const uint8_t *data = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
            const int iw = heif_image_get_width(img, heif_channel_interleaved);
            const int ih = heif_image_get_height(img, heif_channel_interleaved);
            if (data && iw > 0 && ih > 0 && stride >= iw * 4)
                out = QImage(data, iw, ih, stride, QImage::Format_RGBA8888).copy();
        }
    }
    if (img)
        heif_image_release(img);
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(ctx);
    return scaledToEdge(std::move(out), maxEdge);
}

} // namespace

bool looksLikeHeif(const QByteArray &bytes)
{
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    const heif_filetype_result r = heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                       int(std::min<qsizetype>(bytes.size(), 64)));
    return r == heif_filetype_yes_supported || r == heif_filetype_maybe;
}

QImage decodeMediaImage(const QByteArray &bytes, int maxEdge, int allocationLimitMb)
{
    if (bytes.isEmpty())
        return {};
    if (looksLikeHeif(bytes))
        return decodeHeif(bytes, maxEdge, allocationLimitMb);
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The sender chose these bytes: the reader may not allocate beyond the limit.
    reader.setAllocationLimit(allocationLimitMb);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty() && maxEdge > 0 && std::max(full.width(), full.height()) > maxEdge)
        reader.setScaledSize(full.scaled(maxEdge, maxEdge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return scaledToEdge(std::move(image), maxEdge);
}

RowMediaCache::RowMediaCache(std::shared_ptr<MediaCryptoService> crypto, Options options, QObject *parent)
    : QObject(parent), m_crypto(std::move(crypto)), m_options(options)
{}

RowMediaCache::~RowMediaCache() { *m_alive = false; }

RowMediaCache::Content RowMediaCache::content(qint64 seq, const MediaRef &ref)
{
    auto it = m_entries.find(seq);
    if (it == m_entries.end()) {
        m_entries.insert(seq, Entry{});
        it = m_entries.find(seq);
        it->lastUse = ++m_clock;
        ++m_downloads;
        detach(load(seq, ref), QStringLiteral("conversation.media"));
        return {};
    }
    it->lastUse = ++m_clock;
    return {it->state, it->image};
}

std::optional<QByteArray> RowMediaCache::bytes(qint64 seq) const
{
    const auto it = m_entries.constFind(seq);
    if (it == m_entries.constEnd() || it->bytes.isEmpty())
        return std::nullopt;
    return it->bytes;
}

QCoro::Task<> RowMediaCache::load(qint64 seq, MediaRef ref)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<MediaCryptoService> crypto = m_crypto;
    const Options options = m_options;
    Entry entry;
    try {
        entry.bytes = co_await crypto->downloadAndDecrypt(ref);
    } catch (...) {
        // Not a message: the row shows the broken picture.
        qDebug().noquote() << "[RowMediaCache] media not fetched:" << errorText(std::current_exception());
        entry.bytes.clear();
    }
    if (!*alive)
        co_return;
    if (entry.bytes.isEmpty()) {
        entry.state = State::Broken;
    } else if (ref.mime.startsWith(QLatin1String("image/"))) {
        const QByteArray bytes = entry.bytes;
        auto work = [bytes, options] { return decodeMediaImage(bytes, options.maxEdge, options.allocationLimitMb); };
        QFuture<QImage> future = QtConcurrent::run(std::move(work));
        QImage image = co_await future;
        if (!*alive)
            co_return;
        entry.image = std::move(image);
        entry.state = entry.image.isNull() ? State::Broken : State::Image;
    } else {
        entry.state = State::File;
    }
    settle(seq, std::move(entry));
}

void RowMediaCache::settle(qint64 seq, Entry entry)
{
    auto it = m_entries.find(seq);
    if (it == m_entries.end())
        return;
    entry.lastUse = it->lastUse;
    entry.cost = entry.bytes.size() + entry.image.sizeInBytes();
    m_held += entry.cost - it->cost;
    const bool sized = entry.state == State::Image || entry.state == State::File;
    *it = std::move(entry);
    evict(seq);
    emit contentChanged(seq, sized);
}

void RowMediaCache::evict(qint64 keep)
{
    while (m_held > m_options.maxBytes) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it.key() != keep && it->cost > 0 && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            return;
        m_held -= oldest->cost;
        m_entries.erase(oldest);
    }
}

} // namespace velto
