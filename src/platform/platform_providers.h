#pragma once
#include "foundation/app_container.h"

#include <memory>

namespace velto {

class FallbackCredentialStore;
class SettingsPortal;

// The OS credential store's wrapper that falls back to memory when the machine has
// no store, so that the window can tell the user; null where the platform layer
// did not install it (tests with in-memory stores).
VELTO_PROVIDER_KEY(credentialStoreFallbackProvider, FallbackCredentialStore);
std::shared_ptr<FallbackCredentialStore> credentialStoreFallbackProvider(AppContainer &c);

// The desktop's appearance and motion settings, read on first use and followed
// while the program runs.
VELTO_PROVIDER_KEY(settingsPortalProvider, SettingsPortal);
std::shared_ptr<SettingsPortal> settingsPortalProvider(AppContainer &c);

} // namespace velto
