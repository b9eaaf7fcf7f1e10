#include "crypto/crypto_providers.h"
#include "core/core_providers.h"
#include "crypto/care_crypto_service.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/ffi_keypair_service.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "crypto/mls_api_service.h"
#include "crypto/todo_crypto_service.h"

namespace velto {

void installCryptoProviders(AppContainer &container)
{
    AppContainer *c = &container;
    container.override<IdentityKeypairFactory>(
        "identityKeypairFactoryProvider", std::make_shared<IdentityKeypairFactory>([c](const QString &storageKey) {
            return std::static_pointer_cast<IdentityKeypairService>(
                std::make_shared<FfiKeypairService>(storageKey, secretStoreProvider(*c)));
        }));
}

std::shared_ptr<KtApiService> ktApiServiceProvider(AppContainer &c)
{
    return c.getShared<KtApiService>(
        "ktApiServiceProvider", [&c] { return std::make_shared<KtApiService>(ktRestOptions(c.settings().apiBase())); });
}

std::shared_ptr<KtGossipService> ktGossipServiceProvider(AppContainer &c)
{
    return c.getShared<KtGossipService>("ktGossipServiceProvider", [&c] {
        return std::make_shared<KtGossipService>(ktApiServiceProvider(c), nativeSignatureVerifier(),
                                                 configuredKtLogPublicKey(), sharedPreferenceStore(c),
                                                 ktRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<std::optional<SignedTreeHead>> &latestSthProvider(AppContainer &c)
{
    using P = AsyncProvider<std::optional<SignedTreeHead>>;
    return c.get<P>("latestSthProvider", [&c] {
        auto api = ktApiServiceProvider(c);
        return std::make_shared<P>([api] { return loadLatestSth(api); });
    });
}

AsyncProvider<KtSelfState> &ktSelfCheckProvider(AppContainer &c)
{
    using P = AsyncProvider<KtSelfState>;
    return c.get<P>("ktSelfCheckProvider", [&c] {
        auto gossip = ktGossipServiceProvider(c);
        return std::make_shared<P>([gossip] { return runKtSelfCheck(gossip); });
    });
}

std::shared_ptr<MlsApiService> mlsApiServiceProvider(AppContainer &c)
{
    struct Cache {
        std::optional<VeltoSpace> space;
        std::shared_ptr<MlsApiService> service;
    };
    auto &cache = c.get<Cache>("mlsApiServiceProvider", [] { return std::make_shared<Cache>(); });
    const VeltoSpace space = activeSpaceProvider(c).value();
    if (!cache.service || cache.space != space) {
        cache.space = space;
        cache.service =
            buildMlsApiService(space, *spaceSessionServiceProvider(c), standardRestOptions(c.settings().apiBase()));
    }
    return cache.service;
}

std::shared_ptr<TodoCryptoService> todoCryptoServiceProvider(AppContainer &c)
{
    return c.getShared<TodoCryptoService>(
        "todoCryptoServiceProvider", [&c] { return std::make_shared<TodoCryptoService>(credentialStoreProvider(c)); });
}

std::shared_ptr<CareCryptoService> careCryptoServiceProvider(AppContainer &c)
{
    return c.getShared<CareCryptoService>("careCryptoServiceProvider", [&c] {
        return std::make_shared<CareCryptoService>(todoCryptoServiceProvider(c));
    });
}

std::shared_ptr<E2eSessionManagers> e2eSessionManagersProvider(AppContainer &c)
{
    return c.getShared<E2eSessionManagers>(
        "e2eSessionManagersProvider", [&c] { return std::make_shared<E2eSessionManagers>(secretStoreProvider(c)); });
}

} // namespace velto
