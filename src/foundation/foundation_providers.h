#pragma once
// Providers of the foundation's services. The platform layer installs the
// credential store, the local authenticator and the local notifications at
// start-up (tests install doubles); reading one that nobody installed is a
// StateError naming it.
#include "foundation/app_container.h"
#include "foundation/clock.h"
#include "foundation/credential_store.h"
#include "foundation/secret_store.h"

#include <memory>

namespace velto {

class LocalAuthenticator;
class LocalNotifications;

VELTO_PROVIDER_KEY(clockProvider, Clock);
std::shared_ptr<Clock> clockProvider(AppContainer &c);

VELTO_PROVIDER_KEY(credentialStoreProvider, CredentialStore);
std::shared_ptr<CredentialStore> credentialStoreProvider(AppContainer &c);

VELTO_PROVIDER_KEY(secretStoreProvider, SecretStore);
std::shared_ptr<SecretStore> secretStoreProvider(AppContainer &c);

VELTO_PROVIDER_KEY(localAuthenticatorProvider, LocalAuthenticator);
std::shared_ptr<LocalAuthenticator> localAuthenticatorProvider(AppContainer &c);

VELTO_PROVIDER_KEY(localNotificationsProvider, LocalNotifications);
std::shared_ptr<LocalNotifications> localNotificationsProvider(AppContainer &c);

// A StateError "<what> is not installed in this container": the factory of a
// provider that start-up (or a test) must install.
[[noreturn]] void throwNotInstalled(const char *what);

void declareFoundationProviders(AppContainer &c);

} // namespace velto
