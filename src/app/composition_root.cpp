#include "app/composition_root.h"

#include "app/app_router.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "messaging/messaging_providers.h"
#include "platform/platform_providers.h"

namespace velto {

namespace {

void declareAppProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, firstLaunchProvider);
    VELTO_DECLARE_PROVIDER(c, licenceRegistryProvider);
}

} // namespace

std::unique_ptr<AppContainer> buildAppContainer(AppSettings settings, CompositionSeams seams)
{
    auto container = std::make_unique<AppContainer>(std::move(settings));
    AppContainer &c = *container;
    declareFoundationProviders(c);
    declareCoreProviders(c);
    declareCryptoProviders(c);
    declareMessagingProviders(c);
    declarePlatformProviders(c);
    declareAppProviders(c);

    installPlatformProviders(c);
    installCryptoProviders(c);
    if (seams.authenticator)
        c.override(localAuthenticatorProviderKey, seams.authenticator);
    return container;
}

StartOptions appStartOptions(AppContainer &container)
{
    StartOptions options;
    AppContainer *c = &container;
    options.ktCheck = [c]() -> QCoro::Task<> {
        const std::shared_ptr<KtGossipService> gossip = ktGossipServiceProvider(*c);
        co_await gossip->checkConsistency();
    };
    return options;
}

} // namespace velto
