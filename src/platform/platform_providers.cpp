#include "platform/platform_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/linux_local_notifications.h"
#include "platform/platform_authenticator.h"

namespace velto {

void installPlatformProviders(AppContainer &container)
{
    container.override<CredentialStore>("credentialStoreProvider", openCredentialStore());
    container.override<LocalAuthenticator>("localAuthenticatorProvider", createPlatformAuthenticator());
    container.override<LocalNotifications>("localNotificationsProvider", std::make_shared<LinuxLocalNotifications>());
}

} // namespace velto
