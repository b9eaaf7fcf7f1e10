#include "app/composition_root.h"

#include "admin/admin_module.h"
#include "ai/ai_module.h"
#include "app/app_module.h"
#include "calls/calls_module.h"
#include "care/care_module.h"
#include "commerce/commerce_module.h"
#include "conversation/conversation_module.h"
#include "core/core_module.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "letters/letters_module.h"
#include "messaging/messaging_module.h"
#include "onboarding/onboarding_module.h"
#include "platform/platform_module.h"
#include "profile/profile_module.h"
#include "rooms/rooms_module.h"
#include "router/screen_registry.h"
#include "todos/todos_module.h"
#include "work/work_module.h"
#include "wallet/wallet_module.h"

#include <vector>

namespace velto {

namespace {

// Every area's front door, one line each, in the order of building (cmake/areas.txt):
// an area comes after the areas it uses, so its providers are declared and its
// platform pieces installed after theirs (the OS credential store and local
// authentication before the native identity keypairs that live in them).
const std::vector<AreaModule> &areaModules()
{
    // clang-format off
    static const std::vector<AreaModule> modules = {
        coreModule(),
        platformModule(),
        cryptoModule(),
        onboardingModule(),
        messagingModule(),
        conversationModule(),
        walletModule(),
        commerceModule(),
        callsModule(),
        lettersModule(),
        roomsModule(),
        workModule(),
        todosModule(),
        aiModule(),
        careModule(),
        profileModule(),
        adminModule(),
        appModule(),
    };
    // clang-format on
    return modules;
}

} // namespace

void registerAllScreens(ScreenRegistry &registry)
{
    for (const AreaModule &area : areaModules())
        if (area.registerScreens)
            area.registerScreens(registry);
}

std::unique_ptr<AppContainer> buildAppContainer(AppSettings settings, CompositionSeams seams)
{
    auto container = std::make_unique<AppContainer>(std::move(settings));
    AppContainer &c = *container;
    // The foundation is no area of its own: every area stands on it.
    declareFoundationProviders(c);
    for (const AreaModule &area : areaModules())
        if (area.declareProviders)
            area.declareProviders(c);

    registerAllScreens(*screenRegistryProvider(c));
    for (const AreaModule &area : areaModules())
        if (area.extend)
            area.extend(c);

    for (const AreaModule &area : areaModules())
        if (area.install)
            area.install(c);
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
