#pragma once
// The one way media reaches the screen. Every area that shows a peer's media (the
// conversation's rows, album cells, voice and sticker messages, link cards, the
// view-once viewer, and the areas to come) asks this service, which
// - downloads through the storage client (its connect and silence time-outs and its
//   rate floor) and opens the object with its key,
// - decodes on a small pool of its own, under the picture limits (pixels checked
//   against what the decoder produced, memory, time), scaled to the shape asked for,
//   with the open and the decode as one pool job, so a photo's bytes never pass
//   through the UI thread,
// - keeps decoded pictures in one cache by media id and shape, bounded by bytes, the
//   least recently used going first,
// - writes decrypted audio to temporary files shared by everyone playing it and
//   deleted when the last of them lets go.
// Concurrent asks for the same thing share one download and one decode.
#include "foundation/app_container.h"
#include "messaging/media_ref.h"
#include "messaging/picture_decode.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class MediaCryptoService;

// A decrypted media file on disk for as long as a holder keeps this; deleted with
// the last holder.
class MediaTempFile {
public:
    explicit MediaTempFile(QString path) : m_path(std::move(path)) {}
    ~MediaTempFile();
    MediaTempFile(const MediaTempFile &) = delete;
    MediaTempFile &operator=(const MediaTempFile &) = delete;
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

class MediaContentService : public QObject {
    Q_OBJECT
public:
    // The crypto service is read at each download: it follows the active space.
    using CryptoSource = std::function<std::shared_ptr<MediaCryptoService>()>;

    MediaContentService(CryptoSource crypto, MediaContentSettings settings, QObject *parent = nullptr);
    explicit MediaContentService(std::shared_ptr<MediaCryptoService> crypto, MediaContentSettings settings = {},
                                 QObject *parent = nullptr);
    ~MediaContentService() override;

    const MediaContentSettings &settings() const { return m_settings; }

    // The picture of a media object in the request's shape, from the cache or fetched,
    // opened and decoded (the open and the decode as one job on the decode pool) and
    // then kept under (media id, shape). A failure is an outcome, never an exception;
    // a picture that is no picture or over the limits is remembered as such, a
    // failed fetch or a time-out is not. The key is part of the cache's key: a
    // reference under a known media id with another key is another picture.
    QCoro::Task<MediaPicture> picture(MediaRef ref, PictureRequest request);
    // What the cache holds for that reference and shape now; marks it recently used.
    std::optional<MediaPicture> cachedPicture(const MediaRef &ref, const PictureRequest &request);

    // A picture from a web address (a pack sticker, a link card's picture): from the
    // cache, or fetched by `fetch` (the caller's checked fetch) and decoded on the
    // decode pool under `limits` (default: the service's), then kept under (address,
    // shape) as media pictures are. A failed fetch is an Unavailable outcome.
    using Fetch = std::function<QCoro::Task<QByteArray>()>;
    QCoro::Task<MediaPicture> webPicture(QString address, Fetch fetch, PictureRequest request,
                                         std::optional<PictureLimits> limits = std::nullopt);
    std::optional<MediaPicture> cachedWebPicture(const QString &address, const PictureRequest &request);

    // The opened bytes of a media object, not kept. Failures pass through (StateError
    // when it is not uploaded yet, ApiException, VeltoCryptoError).
    QCoro::Task<QByteArray> bytes(MediaRef ref);

    // Opens a ciphertext the caller already holds and decodes it in one pool job;
    // nothing is cached. A ciphertext that does not open fails as the open does.
    QCoro::Task<MediaPicture> openPicture(QByteArray key, QByteArray nonce, QByteArray ciphertext,
                                          PictureRequest request);

    // Decodes bytes the caller already holds (a view-once photo, a picture fetched
    // from the web) on the decode pool; nothing is cached. `limits` default to the
    // service's.
    QCoro::Task<MediaPicture> decode(QByteArray bytes, PictureRequest request,
                                     std::optional<PictureLimits> limits = std::nullopt);

    // The decrypted media as a file in the temporary folder, named by
    // `tempFileName`; one file per media object however many hold it.
    QCoro::Task<std::shared_ptr<const MediaTempFile>> tempFile(MediaRef ref);
    // "voice_play_" + the media id (only letters, digits, "-" and "_", at most 64;
    // any other id by its hash) + ".opus" or ".m4a".
    static QString tempFileName(const MediaRef &ref);
    // Deletes decrypted media files a previous run left in `dir`.
    static void removeLeftovers(const QString &dir);
    QString tempDir() const;
    // Deletes what a previous run left in the temporary folder, once per folder and
    // run; the first file written does it too.
    void prepareTempDir();

    qint64 heldBytes() const { return m_held; }
    int fetchesStarted() const { return m_fetches; }
    int decodesStarted() const { return m_decodes; }

private:
    struct Entry {
        MediaPicture picture;
        qint64 cost = 0;
        quint64 lastUse = 0;
    };
    class Pending;

    // The cached picture under `key`, or the one load of it that `make` starts.
    QCoro::Task<MediaPicture> shared(QString key, std::function<QCoro::Task<MediaPicture>()> make);
    std::optional<MediaPicture> cached(const QString &key);
    QCoro::Task<MediaPicture> load(MediaRef ref, PictureRequest request);
    QCoro::Task<MediaPicture> fetchAndDecode(Fetch fetch, PictureRequest request, PictureLimits limits);
    void keep(const QString &key, const MediaPicture &picture);
    void evict(const QString &keep);
    std::shared_ptr<MediaCryptoService> crypto() const { return m_crypto(); }

    CryptoSource m_crypto;
    MediaContentSettings m_settings;
    QThreadPool m_pool;
    // Set when the service goes: decodes still running stop at their next read.
    std::shared_ptr<std::atomic_bool> m_closing = std::make_shared<std::atomic_bool>(false);
    QHash<QString, Entry> m_cache;
    QHash<QString, std::shared_ptr<Pending>> m_loading;
    QHash<QString, std::weak_ptr<const MediaTempFile>> m_files;
    QHash<QString, std::shared_ptr<Pending>> m_writing;
    qint64 m_held = 0;
    quint64 m_clock = 0;
    int m_fetches = 0;
    int m_decodes = 0;
};

} // namespace velto
