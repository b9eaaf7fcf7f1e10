#pragma once
// Providers of the messaging area over the container.
#include "foundation/app_container.h"

#include <memory>

namespace velto {

class MediaApiService;
class MediaCryptoService;
template <class T>
struct SpaceScoped;
struct MediaCryptoSlot {
    std::shared_ptr<MediaCryptoService> service;
};

// Kept; bound to the login of the active space as held at the time of building, and
// built anew when the active space, the space-session service or that login changes.
// A space without a login is no error here: the service's calls fail at the bearer.
VELTO_PROVIDER_KEY(mediaApiServiceProvider, SpaceScoped<MediaApiService>);
std::shared_ptr<MediaApiService> mediaApiServiceProvider(AppContainer &c);
// Over the current `mediaApiServiceProvider`; rebuilt whenever that one is.
VELTO_PROVIDER_KEY(mediaCryptoServiceProvider, MediaCryptoSlot);
std::shared_ptr<MediaCryptoService> mediaCryptoServiceProvider(AppContainer &c);

void declareMessagingProviders(AppContainer &c);

} // namespace velto
