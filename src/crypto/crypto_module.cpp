/*
 * Registers the crypto area's providers with the app container. At install it overrides the
 * identity keypair factory, so each keypair is a native one built over the container's secret
 * store.
 */
#include "crypto/crypto_module.h"

#include "crypto/crypto_providers.h"
#include "crypto/ffi_keypair_service.h"
#include "core/core_providers.h"

namespace velto {

void declareCryptoProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, coreLibProvider);
    VELTO_DECLARE_PROVIDER(c, ktApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, ktGossipServiceProvider);
    VELTO_DECLARE_PROVIDER(c, latestSthProvider);
    VELTO_DECLARE_PROVIDER(c, ktSelfCheckProvider);
    VELTO_DECLARE_PROVIDER(c, mlsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, todoCryptoServiceProvider);
    VELTO_DECLARE_PROVIDER(c, careCryptoServiceProvider);
    VELTO_DECLARE_PROVIDER(c, e2eSessionManagersProvider);
}

void installCryptoProviders(AppContainer &container)
{
    // The factory keeps a raw pointer to the container and fetches the secret store on every call,
    // so it needs the container alive whenever a keypair is made.
    AppContainer *c = &container;
    container.override(identityKeypairFactoryProviderKey,
                       std::make_shared<IdentityKeypairFactory>([c](const QString &storageKey) {
                           return std::static_pointer_cast<IdentityKeypairService>(
                               std::make_shared<FfiKeypairService>(storageKey, secretStoreProvider(*c)));
                       }));
}

AreaModule cryptoModule()
{
    return {.name = "crypto", .declareProviders = declareCryptoProviders, .install = installCryptoProviders};
}

} // namespace velto
