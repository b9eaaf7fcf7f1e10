#include "commerce/store_image_loader.h"
#include "commerce/ui/sticker_message.h"
#include "foundation/errors.h"
#include "messaging/media_content_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/web_target.h"

namespace velto {

namespace {

constexpr int kMaxRememberedStates = 4096;

QString pictureKey(const QString &address, const PictureRequest &request)
{
    return QStringLiteral("%1x%2/%3/%4|")
               .arg(request.box.width())
               .arg(request.box.height())
               .arg(int(request.fit))
               .arg(request.cornerRadius) +
           address;
}

} // namespace

StoreImageLoader::StoreImageLoader(std::shared_ptr<MediaContentService> content, StorePictureSettings settings,
                                   QObject *parent)
    : QObject(parent), m_content(std::move(content)), m_settings(settings)
{}

StoreImageLoader::~StoreImageLoader() { *m_alive = false; }

bool StoreImageLoader::isRequestable(const QString &address)
{
    if (address.isEmpty())
        return false;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QCoro::Task<QByteArray> StoreImageLoader::fetchBytes(QUrl address, qint64 maxBytes) const
{
    WebFetchOptions options;
    options.maxBytes = maxBytes > 0 ? maxBytes : m_settings.maxBytes;
    options.policy.allowLoopback = m_settings.allowLoopback;
    const WebFetchResult result = co_await fetchWebResource(address, options);
    if (result.status != 200 || result.truncated)
        throw StateError(QStringLiteral("store picture not fetched (%1)").arg(result.status));
    co_return QByteArray(result.body);
}

QCoro::Task<MediaPicture> StoreImageLoader::picture(QString address, PictureRequest request)
{
    if (!isRequestable(address))
        co_return MediaPicture{PictureOutcome::Unavailable, {}, {}};
    ++m_fetches;
    const std::shared_ptr<MediaContentService> content = m_content;
    const std::shared_ptr<bool> alive = m_alive;
    // A named local: a capturing lambda as a temporary inside the awaited expression
    // is destroyed twice by this compiler.
    MediaContentService::Fetch fetch = [this, alive, address]() -> QCoro::Task<QByteArray> {
        if (!*alive)
            throw StateError(QStringLiteral("store picture loader gone"));
        return fetchBytes(QUrl(address, QUrl::StrictMode));
    };
    const MediaPicture picture = co_await content->webPicture(address, std::move(fetch), request,
                                                              stickerPictureLimits(content->settings().pictures));
    co_return picture;
}

StoreImageLoader::Shown StoreImageLoader::show(const QString &address, const PictureRequest &request)
{
    if (!isRequestable(address))
        return {State::Failed, {}};
    if (const std::optional<MediaPicture> cached = m_content->cachedWebPicture(address, request)) {
        if (cached->ok())
            return {State::Ready, cached->image};
        return {State::Failed, {}};
    }
    const QString key = pictureKey(address, request);
    const auto it = m_states.constFind(key);
    if (it != m_states.constEnd())
        return {*it, {}};
    if (m_states.size() >= kMaxRememberedStates)
        m_states.clear();
    m_states.insert(key, State::Loading);
    load(key, address, request);
    return {State::Loading, {}};
}

QCoro::Task<> StoreImageLoader::load(QString key, QString address, PictureRequest request)
{
    const std::shared_ptr<bool> alive = m_alive;
    const MediaPicture result = co_await picture(address, request);
    if (!*alive)
        co_return;
    if (result.ok())
        m_states.remove(key); // the service's cache holds it now
    else
        m_states.insert(key, State::Failed);
    emit settled(address);
}

std::shared_ptr<StorePictureSettings> storePictureSettingsProvider(AppContainer &c)
{
    return c.get(storePictureSettingsProviderKey, [] { return std::make_shared<StorePictureSettings>(); });
}

std::shared_ptr<StoreImageLoader> storeImageLoaderProvider(AppContainer &c)
{
    return c.get(storeImageLoaderProviderKey, [&c] {
        return std::make_shared<StoreImageLoader>(mediaContentServiceProvider(c), *storePictureSettingsProvider(c));
    });
}

} // namespace velto
