#include "platform/platform_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/settings_portal.h"

namespace velto {

std::shared_ptr<FallbackCredentialStore> credentialStoreFallbackProvider(AppContainer &c)
{
    return c.get(credentialStoreFallbackProviderKey, [] { return std::shared_ptr<FallbackCredentialStore>(); });
}

std::shared_ptr<SettingsPortal> settingsPortalProvider(AppContainer &c)
{
    return c.get(settingsPortalProviderKey, [] {
        auto portal = std::make_shared<SettingsPortal>();
        portal->start();
        return portal;
    });
}

} // namespace velto
