#pragma once
// The store's one way to show pictures from addresses (pack covers, sticker images,
// asset images, video posters). The addresses come from the service and from other
// creators, so:
// - only an absolute http or https address with a host is requested; an id, a
//   relative path, "file:", "data:" or anything else shows the fallback at once;
// - the bytes come through the checked web fetch (public addresses only, redirects
//   checked, at most `maxBytes`); loopback passes only when the settings allow it
//   (the local fake service in tests and development builds);
// - decoding runs on the media content service's pool under the sticker picture
//   limits, scaled to the shape asked for, and the result is kept in its bounded
//   cache by address and shape.
// Failures are outcomes, never exceptions; a view asks `show` when it paints and
// repaints on `settled`.
#include "foundation/app_container.h"
#include "messaging/picture_decode.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <memory>

namespace velto {

class MediaContentService;

struct StorePictureSettings {
    bool allowLoopback = VELTO_DEV_BUILD != 0;
    qint64 maxBytes = qint64(4) * 1024 * 1024;
};

class StoreImageLoader : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Ready, Failed };
    struct Shown {
        State state = State::Loading;
        QImage image; // set when Ready
    };

    StoreImageLoader(std::shared_ptr<MediaContentService> content, StorePictureSettings settings,
                     QObject *parent = nullptr);
    ~StoreImageLoader() override;

    // Whether the address may be requested at all: absolute http or https with a host.
    static bool isRequestable(const QString &address);

    // What to paint now; the first ask for an address and shape starts its load.
    Shown show(const QString &address, const PictureRequest &request);
    // The picture, fetched and decoded (or from the cache). An address that may not be
    // requested is Unavailable without any request.
    QCoro::Task<MediaPicture> picture(QString address, PictureRequest request);
    // The bytes at the address through the checked fetch; throws on a refused
    // address, a failed fetch, a status other than 200 or a body over the cap
    // (`maxBytes`, or the settings' when 0).
    QCoro::Task<QByteArray> fetchBytes(QUrl address, qint64 maxBytes = 0) const;

    const StorePictureSettings &settings() const { return m_settings; }
    int fetchesStarted() const { return m_fetches; }

signals:
    // A load started by `show` ended, well or not.
    void settled(const QString &address);

private:
    QCoro::Task<> load(QString key, QString address, PictureRequest request);

    std::shared_ptr<MediaContentService> m_content;
    StorePictureSettings m_settings;
    // Loads under way and failures, by address and shape; the pictures themselves
    // live in the service's cache. Bounded: cleared when it grows past its cap.
    QHash<QString, State> m_states;
    int m_fetches = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

VELTO_PROVIDER_KEY(storePictureSettingsProvider, StorePictureSettings);
std::shared_ptr<StorePictureSettings> storePictureSettingsProvider(AppContainer &c);
VELTO_PROVIDER_KEY(storeImageLoaderProvider, StoreImageLoader);
std::shared_ptr<StoreImageLoader> storeImageLoaderProvider(AppContainer &c);

} // namespace velto
