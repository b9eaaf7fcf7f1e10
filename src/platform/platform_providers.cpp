#include "platform/platform_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/linux_local_notifications.h"
#include "platform/platform_authenticator.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "foundation/local_notifications.h"

namespace velto {

void installPlatformProviders(AppContainer &container)
{
    container.override(credentialStoreProviderKey, openCredentialStore(container.settings().credentialService));
    container.override(localAuthenticatorProviderKey, createPlatformAuthenticator());
    container.override(localNotificationsProviderKey, std::make_shared<LinuxLocalNotifications>());
}

} // namespace velto
