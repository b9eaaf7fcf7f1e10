#include "messaging/messaging_providers.h"

#include "core/core_providers.h"
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"

#include <optional>

namespace velto {

std::shared_ptr<MediaApiService> mediaApiServiceProvider(AppContainer &c)
{
    struct Cache {
        std::optional<VeltoSpace> space;
        std::weak_ptr<SpaceSessionService> spaces;
        std::optional<AuthSession> session;
        std::shared_ptr<MediaApiService> service;
    };
    auto &cache = c.get<Cache>("mediaApiServiceProvider", [] { return std::make_shared<Cache>(); });
    const VeltoSpace space = activeSpaceProvider(c).value();
    const auto spaces = spaceSessionServiceProvider(c);
    // A login that appeared (or was replaced) since the last build counts as a change
    // too: a client bound to no login would otherwise fail every call until a switch.
    const std::optional<AuthSession> session = spaces->sessionFor(space);
    if (!cache.service || cache.space != space || cache.spaces.lock() != spaces || cache.session != session) {
        cache.space = space;
        cache.spaces = spaces;
        cache.session = session;
        cache.service = buildMediaApiService(space, *spaces, mediaRestOptions(c.settings().apiBase()));
    }
    return cache.service;
}

std::shared_ptr<MediaCryptoService> mediaCryptoServiceProvider(AppContainer &c)
{
    struct Cache {
        std::shared_ptr<MediaCryptoService> service;
    };
    auto &cache = c.get<Cache>("mediaCryptoServiceProvider", [] { return std::make_shared<Cache>(); });
    const auto media = mediaApiServiceProvider(c);
    if (!cache.service || cache.service->mediaApi() != media)
        cache.service = std::make_shared<MediaCryptoService>(media);
    return cache.service;
}

} // namespace velto
