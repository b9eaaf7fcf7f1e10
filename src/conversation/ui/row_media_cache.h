#pragma once
// The media of one open conversation, keyed by the message's seq: each object is
// downloaded and decrypted once for the screen's life however often its row is
// painted, decoded off the UI thread under an allocation limit, and kept in memory
// only, in a cache bounded by bytes (the least recently painted go first; a row
// evicted and painted again fetches again).
#include "messaging/media_ref.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class MediaCryptoService;

// Whether the bytes start like a HEIF/HEIC file (an "ftyp" box of a HEIF brand).
bool looksLikeHeif(const QByteArray &bytes);

// Decodes a picture whose longer side is at most `maxEdge` (0: as it is), with the
// orientation applied. Qt's readers run under a per-reader allocation limit of
// `allocationLimitMb`; HEIF/HEIC goes through libheif with the same bound on its
// pixels. Undecodable bytes give a null image.
QImage decodeMediaImage(const QByteArray &bytes, int maxEdge, int allocationLimitMb = 128);

class RowMediaCache : public QObject {
    Q_OBJECT
public:
    struct Options {
        qint64 maxBytes = 96ll * 1024 * 1024; // decrypted bytes plus decoded pictures
        int maxEdge = 1280;                   // decoded pictures' longer side
        int allocationLimitMb = 128;
    };
    enum class State { Loading, Image, File, Broken };
    struct Content {
        State state = State::Loading;
        QImage image;
    };

    explicit RowMediaCache(std::shared_ptr<MediaCryptoService> crypto, QObject *parent = nullptr)
        : RowMediaCache(std::move(crypto), Options{}, parent)
    {}
    RowMediaCache(std::shared_ptr<MediaCryptoService> crypto, Options options, QObject *parent = nullptr);
    ~RowMediaCache() override;

    // The content of the message with this seq; the first ask starts the download.
    Content content(qint64 seq, const MediaRef &ref);
    // The decrypted bytes while they are held.
    std::optional<QByteArray> bytes(qint64 seq) const;
    // Downloads started so far, and what the cache holds now.
    int downloadsStarted() const { return m_downloads; }
    qint64 heldBytes() const { return m_held; }

signals:
    // A row's content arrived or failed; the picture's size came with it.
    void contentChanged(qint64 seq, bool sizeChanged);

private:
    struct Entry {
        State state = State::Loading;
        QImage image;
        QByteArray bytes;
        qint64 cost = 0;
        quint64 lastUse = 0;
    };
    QCoro::Task<> load(qint64 seq, MediaRef ref);
    void settle(qint64 seq, Entry entry);
    void evict(qint64 keep);

    std::shared_ptr<MediaCryptoService> m_crypto;
    Options m_options;
    QHash<qint64, Entry> m_entries;
    quint64 m_clock = 0;
    qint64 m_held = 0;
    int m_downloads = 0;
    // Marks live loads: a load finishing after the cache is gone writes nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velto
