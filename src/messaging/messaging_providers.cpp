#include "messaging/messaging_providers.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "messaging/media_api_service.h"
#include "messaging/media_crypto_service.h"

#include <optional>

namespace velto {

std::shared_ptr<MediaApiService> mediaApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, mediaApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildMediaApiService(space, spaces, mediaRestOptions(c.settings().apiBase()),
                                    storageRestOptions(c.settings().mediaTransfers));
    });
}

std::shared_ptr<MediaCryptoService> mediaCryptoServiceProvider(AppContainer &c)
{
    // Follows the media client: a new client (another space or login) gets a new service.
    auto slot = c.get(mediaCryptoServiceProviderKey, [] { return std::make_shared<MediaCryptoSlot>(); });
    const auto media = mediaApiServiceProvider(c);
    if (!slot->service || slot->service->mediaApi() != media)
        slot->service = std::make_shared<MediaCryptoService>(media);
    return slot->service;
}

void declareMessagingProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, mediaApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, mediaCryptoServiceProvider);
}

} // namespace velto
