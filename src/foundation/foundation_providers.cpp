/*
 * Supplies the foundation's services from the app container. Each provider asks the container for
 * its key and passes a factory that runs when nothing is installed there. The clock falls back to
 * the system clock. The secret store is built over whatever credential store the container yields.
 * The other three throw a StateError that names them.
 */
#include "foundation/foundation_providers.h"
#include "foundation/errors.h"
#include "foundation/local_authenticator.h"
#include "foundation/local_notifications.h"

namespace velto {

void throwNotInstalled(const char *what)
{
    // The text names the service, for example "the credential store is not installed in this
    // container".
    throw StateError(QStringLiteral("%1 is not installed in this container").arg(QLatin1String(what)));
}

std::shared_ptr<Clock> clockProvider(AppContainer &c)
{
    // With nothing installed, the real system clock is the default, so only tests need to replace
    // it.
    return c.get(clockProviderKey, []() -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });
}

std::shared_ptr<CredentialStore> credentialStoreProvider(AppContainer &c)
{
    // The lambda never returns; the StateError propagates out of get to the caller.
    return c.get(credentialStoreProviderKey,
                 []() -> std::shared_ptr<CredentialStore> { throwNotInstalled("the credential store"); });
}

std::shared_ptr<SecretStore> secretStoreProvider(AppContainer &c)
{
    // The container is captured by reference, and the credential store is resolved only when this
    // factory runs. A missing credential store therefore surfaces here as its own StateError.
    return c.get(secretStoreProviderKey, [&c]() -> std::shared_ptr<SecretStore> {
        return std::make_shared<SecureStorageSecretStore>(credentialStoreProvider(c));
    });
}

std::shared_ptr<LocalAuthenticator> localAuthenticatorProvider(AppContainer &c)
{
    return c.get(localAuthenticatorProviderKey,
                 []() -> std::shared_ptr<LocalAuthenticator> { throwNotInstalled("the local authenticator"); });
}

std::shared_ptr<LocalNotifications> localNotificationsProvider(AppContainer &c)
{
    return c.get(localNotificationsProviderKey,
                 []() -> std::shared_ptr<LocalNotifications> { throwNotInstalled("the local notifications"); });
}

// Registers the five providers with the container; presumably needed before overrides are
// installed.
void declareFoundationProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, clockProvider);
    VELTO_DECLARE_PROVIDER(c, credentialStoreProvider);
    VELTO_DECLARE_PROVIDER(c, secretStoreProvider);
    VELTO_DECLARE_PROVIDER(c, localAuthenticatorProvider);
    VELTO_DECLARE_PROVIDER(c, localNotificationsProvider);
}

} // namespace velto
