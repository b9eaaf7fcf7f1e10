#include "app/composition_root.h"

#include "ai/agent_events.h"
#include "app/app_router.h"
#include "app/app_screens.h"
#include "calls/call_events.h"
#include "calls/calls_screens.h"
#include "commerce/commerce_events.h"
#include "commerce/commerce_kinds.h"
#include "commerce/stickers_api_service.h"
#include "wallet/wallet_kinds.h"
#include "wallet/wallet_service.h"
#include "conversation/conversation_events.h"
#include "conversation/conversation_screens.h"
#include "letters/letter_events.h"
#include "rooms/room_events.h"
#include "todos/todo_events.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "messaging/messaging_providers.h"
#include "messaging/messaging_screens.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/onboarding_screens.h"
#include "platform/platform_providers.h"

namespace velto {

namespace {

void declareAppProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, licenceRegistryProvider);
    VELTO_DECLARE_PROVIDER(c, screenRegistryProvider);
}

} // namespace

void registerAllScreens(ScreenRegistry &registry)
{
    registerAppScreens(registry);
    registerOnboardingScreens(registry);
    registerMessagingScreens(registry);
    registerConversationScreens(registry);
    registerCallsScreens(registry);
}

std::unique_ptr<AppContainer> buildAppContainer(AppSettings settings, CompositionSeams seams)
{
    auto container = std::make_unique<AppContainer>(std::move(settings));
    AppContainer &c = *container;
    declareFoundationProviders(c);
    declareCoreProviders(c);
    declareCryptoProviders(c);
    declareOnboardingProviders(c);
    declareMessagingProviders(c);
    declareConversationProviders(c);
    declareCallsProviders(c);
    declareLettersProviders(c);
    declareRoomsProviders(c);
    declareTodosProviders(c);
    declareAiProviders(c);
    declareCommerceProviders(c);
    declareStickerProviders(c);
    declareWalletProviders(c);
    declarePlatformProviders(c);
    declareAppProviders(c);

    registerAllScreens(*screenRegistryProvider(c));
    // Kinds of message other areas put into conversations.
    registerWalletMessageKinds(c);
    registerCommerceMessageKinds(c);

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
