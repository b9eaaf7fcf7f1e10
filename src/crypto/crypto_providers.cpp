/*
 * Builds the crypto area's services from an app container, each provider pulling its dependencies
 * through other providers. Most hand the container a factory under their own key, so a dependency
 * is built when something first asks for it. The MLS API service is scoped per space through
 * spaceScoped, and the prekeys service is built anew for each login.
 */
#include "crypto/crypto_providers.h"
#include "core/core_providers.h"
#include "core/error_reporter.h"
#include "core/space_scoped.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/care_crypto_service.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "crypto/mls_api_service.h"
#include "crypto/prekeys_api_service.h"
#include "crypto/todo_crypto_service.h"

namespace velto {

std::shared_ptr<CoreLib> coreLibProvider(AppContainer &c)
{
    return c.get(coreLibProviderKey, [] {
        // Not owned: the process's binding outlives every container.
        return std::shared_ptr<CoreLib>(&CoreLib::instance(), [](CoreLib *) {});
    });
}

std::shared_ptr<KtApiService> ktApiServiceProvider(AppContainer &c)
{
    return c.get(ktApiServiceProviderKey,
                 [&c] { return std::make_shared<KtApiService>(ktRestOptions(c.settings().apiBase())); });
}

std::shared_ptr<KtGossipService> ktGossipServiceProvider(AppContainer &c)
{
    return c.get(ktGossipServiceProviderKey, [&c] {
        return std::make_shared<KtGossipService>(ktApiServiceProvider(c), nativeSignatureVerifier(),
                                                 configuredKtLogPublicKey(), preferenceStoreProvider(c),
                                                 ktRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<std::optional<SignedTreeHead>> &latestSthProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<SignedTreeHead>>;
    // Callers get a reference to the object the container holds, so it stays valid only while the
    // container keeps that entry.
    return *c.get(latestSthProviderKey, [&c] {
        auto api = ktApiServiceProvider(c);
        // The loader captures the API service fetched when the entry is made, so every load goes
        // to that same service.
        return std::make_shared<P>([api] { return loadLatestSth(api); });
    });
}

AsyncProvider<KtSelfState> &ktSelfCheckProvider(AppContainer &c)
{
    using P = AsyncProvider<KtSelfState>;
    return *c.get(ktSelfCheckProviderKey, [&c] {
        auto gossip = ktGossipServiceProvider(c);
        return std::make_shared<P>([gossip] { return runKtSelfCheck(gossip); });
    });
}

std::shared_ptr<MlsApiService> mlsApiServiceProvider(AppContainer &c)
{
    // The factory gets the space and its session service, so each space gets its own MLS service
    // against the configured API base.
    return spaceScoped(c, mlsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildMlsApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<PreKeysApiService> preKeysApiServiceFor(AppContainer &c, const AuthSession &login)
{
    // Nothing is cached: each call makes a new service bound to that login's access token, which
    // the caller must refresh on a new login.
    return std::make_shared<PreKeysApiService>(login.accessToken, standardRestOptions(c.settings().apiBase()));
}

std::shared_ptr<TodoCryptoService> todoCryptoServiceProvider(AppContainer &c)
{
    // The scope keys stay in memory for the run: opening a list must not ask the OS
    // keyring once per list.
    return c.get(todoCryptoServiceProviderKey, [&c] {
        // KeyMemory::Run keeps the scope keys for the whole run.
        return std::make_shared<TodoCryptoService>(credentialStoreProvider(c), coreLibProvider(c),
                                                   TodoCryptoService::KeyMemory::Run);
    });
}

std::shared_ptr<CareCryptoService> careCryptoServiceProvider(AppContainer &c)
{
    return c.get(careCryptoServiceProviderKey,
                 [&c] { return std::make_shared<CareCryptoService>(todoCryptoServiceProvider(c)); });
}

std::shared_ptr<E2eSessionManagers> e2eSessionManagersProvider(AppContainer &c)
{
    return c.get(e2eSessionManagersProviderKey, [&c] {
        // With a key-transparency log configured, an identity is taken in only when
        // the log publishes it.
        IdentityConfirmer confirmer;
        // Without a configured log key, the confirmer stays default-constructed and the gossip
        // service is not built here.
        if (!configuredKtLogPublicKey().isEmpty())
            confirmer = ktIdentityConfirmer(ktGossipServiceProvider(c));
        return std::make_shared<E2eSessionManagers>(secretStoreProvider(c), failureReporterProvider(c),
                                                    std::move(confirmer), clockProvider(c));
    });
}

} // namespace velto
