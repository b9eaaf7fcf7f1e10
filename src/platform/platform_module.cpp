#include "platform/platform_module.h"

#include "platform/file_picker.h"
#include "platform/keychain_credential_store.h"
#include "platform/linux_local_notifications.h"
#include "platform/platform_authenticator.h"
#include "platform/platform_providers.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "foundation/local_notifications.h"

namespace velto {

void declarePlatformProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, credentialStoreFallbackProvider);
    VELTO_DECLARE_PROVIDER(c, settingsPortalProvider);
    VELTO_DECLARE_PROVIDER(c, filePickerProvider);
}

void installPlatformProviders(AppContainer &container)
{
    const std::shared_ptr<FallbackCredentialStore> credentials =
        openCredentialStore(container.settings().credentialService);
    container.override(credentialStoreProviderKey, credentials);
    container.override(credentialStoreFallbackProviderKey, credentials);
    container.override(localAuthenticatorProviderKey, createPlatformAuthenticator());
    container.override(localNotificationsProviderKey, std::make_shared<LinuxLocalNotifications>());
}

AreaModule platformModule()
{
    return {.name = "platform", .declareProviders = declarePlatformProviders, .install = installPlatformProviders};
}

} // namespace velto
