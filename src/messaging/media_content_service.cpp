/*
 * Loads media for display and playback. Encrypted media comes through the crypto service and web
 * pictures through a fetch the caller gives; both are decoded on a private thread pool and cached
 * under a key made of origin, identity and requested shape. Concurrent requests for one key share
 * a single Pending: a detached worker fills it and settles it, and every waiter reads the result
 * after the settled signal. The picture cache is bounded by cacheBytes and evicts the least
 * recently used entry. Voice playback gets decrypted bytes written to temp files that last as long
 * as their last shared owner.
 */
#include "messaging/media_content_service.h"

#include "foundation/errors.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"
#include "messaging/media_crypto_service.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>

namespace velto {

// One load or write that several callers wait for.
class MediaContentService::Pending : public QObject {
    Q_OBJECT
public:
    bool done = false;
    // picture serves picture loads; file and error serve temp-file writes.
    MediaPicture picture;
    std::shared_ptr<const MediaTempFile> file;
    std::exception_ptr error;

    void settle()
    {
        // done is set before settled is emitted, so a caller that arrives after settling reads the
        // result without waiting.
        done = true;
        emit settled();
    }

signals:
    void settled();
};

// Runs when the last shared owner drops the file. A removal that fails here leaves the file for
// removeLeftovers in a later run.
MediaTempFile::~MediaTempFile() { QFile::remove(m_path); }

namespace {

// A picture that stands for what the bytes are (no picture, over the limits) costs
// little but is still counted, so such entries leave the cache too.
constexpr qint64 kOutcomeCost = 256;

// Media ids and web addresses never meet: each kind has its own prefix.
QString shapeKey(QLatin1String kind, const QString &id, const PictureRequest &r)
{
    // For example, kind "w:", address A, a 64 by 48 box, fit 1 and radius 8 give "w:A", a newline,
    // then "64x48/1/8". Each size, fit and corner radius is therefore cached separately.
    return kind + id +
           QStringLiteral("\n%1x%2/%3/%4").arg(r.box.width()).arg(r.box.height()).arg(int(r.fit)).arg(r.cornerRadius);
}

// A media object as the cache knows it: its id and what opens it.
QString mediaIdentity(const MediaRef &ref)
{
    // Key and nonce go into the identity, so one media id opened with another key gets its own
    // entry. Only 12 bytes of the SHA-256 digest are kept, which is 16 Base64 characters.
    const QByteArray digest = QCryptographicHash::hash(ref.key + ref.nonce, QCryptographicHash::Sha256);
    return ref.mediaId + QLatin1Char('/') + QString::fromLatin1(digest.left(12).toBase64());
}

// Whether an outcome says something about the bytes themselves (and so may be
// remembered), rather than about this attempt.
bool lasting(PictureOutcome o)
{
    // Any other outcome, such as Unavailable or Cancelled, is not cached, so a later request tries
    // again.
    return o == PictureOutcome::Decoded || o == PictureOutcome::NotAPicture || o == PictureOutcome::OverLimit;
}

QSet<QString> &cleanedTempDirs()
{
    // Function-local static shared by every service, so each folder is cleaned at most once per
    // process.
    static QSet<QString> dirs;
    return dirs;
}

// Carries an exception out of the pool thread as a value, to be rethrown where the future is
// awaited.
struct OpenedPicture {
    MediaPicture picture;
    std::exception_ptr error;
};

} // namespace

MediaContentService::MediaContentService(CryptoSource crypto, MediaContentSettings settings, QObject *parent)
    : QObject(parent), m_crypto(std::move(crypto)), m_settings(std::move(settings))
{
    // At least one thread, even when decodeThreads is zero or negative.
    m_pool.setMaxThreadCount(std::max(1, m_settings.decodeThreads));
    m_pool.setObjectName(QStringLiteral("velto-media-decode"));
}

MediaContentService::MediaContentService(std::shared_ptr<MediaCryptoService> crypto, MediaContentSettings settings,
                                         QObject *parent)
    : MediaContentService([crypto] { return crypto; }, std::move(settings), parent)
{}

MediaContentService::~MediaContentService()
{
    // Running decodes stop at their next read; the pool waits for them as it goes.
    m_closing->store(true);
    m_pool.waitForDone();
}

QString MediaContentService::tempDir() const
{
    // An empty tempDir setting falls back to the system temporary folder.
    return m_settings.tempDir.isEmpty() ? QDir::tempPath() : m_settings.tempDir;
}

void MediaContentService::prepareTempDir()
{
    // Files a previous run could not delete go the first time a folder is used.
    const QString dir = tempDir();
    if (!cleanedTempDirs().contains(dir)) {
        cleanedTempDirs().insert(dir);
        removeLeftovers(dir);
    }
}

// --- pictures -----------------------------------------------------------------------

std::optional<MediaPicture> MediaContentService::cached(const QString &key)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end())
        return std::nullopt;
    // Each hit takes the next value of the ever-increasing m_clock; evict removes the entry with
    // the smallest one.
    it->lastUse = ++m_clock;
    return it->picture;
}

std::optional<MediaPicture> MediaContentService::cachedPicture(const MediaRef &ref, const PictureRequest &request)
{
    return cached(shapeKey(QLatin1String("m:"), mediaIdentity(ref), request));
}

std::optional<MediaPicture> MediaContentService::cachedWebPicture(const QString &address, const PictureRequest &request)
{
    return cached(shapeKey(QLatin1String("w:"), address, request));
}

QCoro::Task<MediaPicture> MediaContentService::picture(MediaRef ref, PictureRequest request)
{
    const QString key = shapeKey(QLatin1String("m:"), mediaIdentity(ref), request);
    // The loader runs only when neither the cache nor a running load answers for this key.
    return shared(key, [this, ref = std::move(ref), request] { return load(ref, request); });
}

QCoro::Task<MediaPicture> MediaContentService::webPicture(QString address, Fetch fetch, PictureRequest request,
                                                          std::optional<PictureLimits> limits)
{
    const QString key = shapeKey(QLatin1String("w:"), address, request);
    // Per-call limits replace the configured ones. They are not part of the key, so a picture
    // cached under other limits is returned as it is.
    const PictureLimits bound = limits.value_or(m_settings.pictures);
    return shared(key,
                  [this, fetch = std::move(fetch), request, bound] { return fetchAndDecode(fetch, request, bound); });
}

QCoro::Task<MediaPicture> MediaContentService::shared(QString key, std::function<QCoro::Task<MediaPicture>()> make)
{
    if (const auto hit = cached(key))
        co_return MediaPicture(*hit);
    // The first caller creates and registers the Pending and starts the work; later callers find
    // it in m_loading and only wait.
    std::shared_ptr<Pending> pending = m_loading.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        m_loading.insert(key, pending);
        // The service is passed as a QPointer and the Pending by shared_ptr, so waiters are still
        // settled if the service is destroyed mid-load.
        detach(
            [](QPointer<MediaContentService> self, std::shared_ptr<Pending> p, QString k,
               QCoro::Task<MediaPicture> work) -> QCoro::Task<> {
                MediaPicture result = co_await std::move(work);
                if (self) {
                    // Removed before settling, so once the load is done a new request either hits
                    // the cache or starts afresh.
                    self->m_loading.remove(k);
                    if (lasting(result.outcome))
                        self->keep(k, result);
                }
                // The picture is stored before settle, so every waiter sees it.
                p->picture = std::move(result);
                p->settle();
            }(this, pending, key, make()),
            QStringLiteral("media.picture"));
    }
    if (!pending->done)
        co_await nextEmission(pending.get(), &Pending::settled);
    // Each waiter gets its own copy of the shared result.
    co_return MediaPicture(pending->picture);
}

QCoro::Task<MediaPicture> MediaContentService::fetchAndDecode(Fetch fetch, PictureRequest request, PictureLimits limits)
{
    QPointer<MediaContentService> self(this);
    // Counts attempts, including ones whose fetch fails.
    ++m_fetches;
    QByteArray bytes;
    try {
        bytes = co_await fetch();
    } catch (...) {
        // For web fetches only the exception's type name is logged, not its text.
        qDebug().noquote() << "[MediaContent] picture not fetched:" << errorTypeName(std::current_exception());
        co_return MediaPicture{PictureOutcome::Unavailable, {}, {}};
    }
    // If the service went away during the fetch, no decode is started on its pool.
    if (!self)
        co_return MediaPicture{PictureOutcome::Cancelled, {}, {}};
    MediaPicture picture = co_await decode(std::move(bytes), request, limits);
    co_return picture;
}

QCoro::Task<MediaPicture> MediaContentService::load(MediaRef ref, PictureRequest request)
{
    QPointer<MediaContentService> self(this);
    const std::shared_ptr<MediaCryptoService> crypto = this->crypto();
    ++m_fetches;
    QByteArray ciphertext;
    try {
        // A crypto source that returns null makes this attempt Unavailable instead of throwing to
        // the caller.
        if (!crypto)
            throw StateError(QStringLiteral("no media service"));
        ciphertext = co_await crypto->download(ref);
    } catch (...) {
        qDebug().noquote() << "[MediaContent] not fetched:" << errorText(std::current_exception());
        co_return MediaPicture{PictureOutcome::Unavailable, {}, {}};
    }
    if (!self)
        co_return MediaPicture{PictureOutcome::Cancelled, {}, {}};
    try {
        MediaPicture picture = co_await openPicture(ref.key, ref.nonce, std::move(ciphertext), request);
        co_return picture;
    } catch (...) {
        qDebug().noquote() << "[MediaContent] not opened:" << errorText(std::current_exception());
        co_return MediaPicture{PictureOutcome::Unavailable, {}, {}};
    }
}

QCoro::Task<MediaPicture> MediaContentService::openPicture(QByteArray key, QByteArray nonce, QByteArray ciphertext,
                                                           PictureRequest request)
{
    // The opener is built here and copied into the work, so key and nonce travel to the pool
    // thread with it.
    const MediaCryptoService::PoolOpener open = MediaCryptoService::poolOpener(std::move(key), std::move(nonce));
    const PictureLimits limits = m_settings.pictures;
    // Shared by pointer, so a decode still running sees the destructor's store(true).
    const std::shared_ptr<std::atomic_bool> closing = m_closing;
    ++m_decodes;
    // The work and its future are named locals: a capturing lambda as a temporary
    // inside the awaited expression is destroyed twice by this compiler.
    auto work = [open, ciphertext = std::move(ciphertext), request, limits, closing] {
        OpenedPicture out;
        try {
            const QByteArray plaintext = open(ciphertext);
            // Decryption and decoding both run on the pool thread; a failure in either is captured
            // in out.error.
            out.picture = decodePicture(plaintext, request, limits, closing.get());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    QFuture<OpenedPicture> future = QtConcurrent::run(&m_pool, std::move(work));
    OpenedPicture out = co_await future;
    // Rethrown on the awaiting side, where load turns it into an Unavailable picture.
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(out.picture);
}

QCoro::Task<MediaPicture> MediaContentService::decode(QByteArray bytes, PictureRequest request,
                                                      std::optional<PictureLimits> limits)
{
    const PictureLimits bound = limits.value_or(m_settings.pictures);
    const std::shared_ptr<std::atomic_bool> closing = m_closing;
    ++m_decodes;
    auto work = [bytes = std::move(bytes), request, bound, closing] {
        return decodePicture(bytes, request, bound, closing.get());
    };
    QFuture<MediaPicture> future = QtConcurrent::run(&m_pool, std::move(work));
    MediaPicture picture = co_await future;
    co_return picture;
}

void MediaContentService::keep(const QString &key, const MediaPicture &picture)
{
    // A picture with no image costs kOutcomeCost; any other costs its byte size. For example, a
    // 100 by 100 image at 4 bytes per pixel costs 40000.
    const qint64 cost = picture.image.isNull() ? kOutcomeCost : picture.image.sizeInBytes();
    if (cost > m_settings.cacheBytes)
        return; // larger than the whole cache: handed out, never kept
    // When a key is replaced, its old cost is subtracted first, so m_held stays the sum of all
    // entry costs.
    if (const auto old = m_cache.constFind(key); old != m_cache.constEnd())
        m_held -= old->cost;
    m_cache.insert(key, Entry{picture, cost, ++m_clock});
    m_held += cost;
    // The new entry is exempt from eviction, so it stays even if it alone nearly fills the cache.
    evict(key);
}

void MediaContentService::evict(const QString &keep)
{
    while (m_held > m_settings.cacheBytes) {
        auto oldest = m_cache.end();
        // A linear scan finds the least recently used entry other than keep, once per removal. For
        // example, with cacheBytes 1000 and 1200 held, of which 300 was last used at 3 and 500 at
        // 5, the entry used at 3 goes and 900 remain.
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (it.key() != keep && (oldest == m_cache.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_cache.end())
            return;
        m_held -= oldest->cost;
        m_cache.erase(oldest);
    }
}

// --- bytes and files ----------------------------------------------------------------

QCoro::Task<QByteArray> MediaContentService::bytes(MediaRef ref)
{
    const std::shared_ptr<MediaCryptoService> crypto = this->crypto();
    // Thrown before anything is counted or fetched. Unlike picture loads, failures here reach the
    // caller.
    if (!crypto)
        throw StateError(QStringLiteral("no media service"));
    ++m_fetches;
    QByteArray plaintext = co_await crypto->downloadAndDecrypt(std::move(ref));
    co_return plaintext;
}

QString MediaContentService::tempFileName(const MediaRef &ref)
{
    // Up to 64 letters, digits, underscores or dashes pass unchanged. Any other id, such as one
    // with a slash, becomes its 64-character hex SHA-256, so the name stays inside the folder.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // The id comes from the peer: anything that is not plainly a name is hashed.
    const QString id =
        safe.match(ref.mediaId).hasMatch()
            ? ref.mediaId
            : QString::fromLatin1(QCryptographicHash::hash(ref.mediaId.toUtf8(), QCryptographicHash::Sha256).toHex());
    // Any mime containing "opus" gets .opus; every other type gets .m4a.
    const QString ext = ref.mime.contains(QLatin1String("opus")) ? QStringLiteral("opus") : QStringLiteral("m4a");
    return QStringLiteral("voice_play_") + id + QLatin1Char('.') + ext;
}

void MediaContentService::removeLeftovers(const QString &dir)
{
    const QDir d(dir);
    // Only files with the voice_play_ prefix that tempFileName gives are removed; other files in a
    // shared folder stay.
    for (const QString &name : d.entryList({QStringLiteral("voice_play_*")}, QDir::Files))
        QFile::remove(d.filePath(name));
}

QCoro::Task<std::shared_ptr<const MediaTempFile>> MediaContentService::tempFile(MediaRef ref)
{
    prepareTempDir();
    const QString name = tempFileName(ref);
    // Held by what opens it too: a reference with another key never gets this file.
    const QString key = mediaIdentity(ref) + QLatin1Char('\n') + name;
    // m_files holds weak pointers. A file still held somewhere is handed out again, while one
    // whose owners are all gone is written anew.
    if (std::shared_ptr<const MediaTempFile> held = m_files.value(key).lock())
        co_return held;
    std::shared_ptr<Pending> pending = m_writing.value(key);
    if (!pending) {
        pending = std::make_shared<Pending>();
        m_writing.insert(key, pending);
        detach(
            [](QPointer<MediaContentService> self, std::shared_ptr<Pending> p, MediaRef r, QString n,
               QString k) -> QCoro::Task<> {
                try {
                    const QString path = QDir(self->tempDir()).filePath(n);
                    const QByteArray audio = co_await self->bytes(std::move(r));
                    // Checked after the download, since the service may be destroyed while it
                    // runs; the error then settles the Pending instead.
                    if (!self)
                        throw StateError(QStringLiteral("media service closed"));
                    // QSaveFile writes to a temporary file and renames it on commit, so a partial
                    // write never appears at the path.
                    QSaveFile file(path);
                    if (!file.open(QIODevice::WriteOnly) || file.write(audio) != audio.size() || !file.commit())
                        throw StateError(QStringLiteral("media file not written: ") + file.errorString());
                    p->file = std::make_shared<const MediaTempFile>(path);
                    // Expired entries are pruned on each insert, so m_files does not grow with
                    // files no one holds.
                    self->m_files.removeIf([](const auto &held) { return held.value().expired(); });
                    self->m_files.insert(k, p->file);
                } catch (...) {
                    p->error = std::current_exception();
                }
                // The Pending settles even after a failure, and its key is removed, so waiters
                // rethrow the error and a later call starts a new write.
                if (self)
                    self->m_writing.remove(k);
                p->settle();
            }(this, pending, ref, name, key),
            QStringLiteral("media.file"));
    }
    if (!pending->done)
        co_await nextEmission(pending.get(), &Pending::settled);
    if (pending->error)
        std::rethrow_exception(pending->error);
    // Each waiter gets its own shared owner; the file is deleted when the last owner is dropped.
    co_return std::shared_ptr<const MediaTempFile>(pending->file);
}

} // namespace velto

#include "media_content_service.moc"
