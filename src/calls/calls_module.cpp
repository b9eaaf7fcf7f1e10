/*
 * Wires the calls area into the app: it declares the area's providers with the container and
 * registers three screens with the router. Each screen is built from the app container and the
 * navigator, and the call screen also uses the matched route's parameters. callsModule bundles
 * both steps under the area name "calls".
 */
#include "calls/calls_module.h"

#include "calls/call_events.h"
#include "calls/call_providers.h"
#include "calls/match_consent.h"
#include "platform/media/media_providers.h"
#include "router/screen_registry.h"
#include "calls/ui/call_screen.h"
#include "calls/ui/call_seal_demo_screen.h"
#include "calls/ui/open_chat_portal_screen.h"

namespace velto {

void declareCallsProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, callEventsProvider);
    VELTO_DECLARE_PROVIDER(c, mediaSettingsProvider);
    VELTO_DECLARE_PROVIDER(c, mediaDeviceMonitorProvider);
    VELTO_DECLARE_PROVIDER(c, mediaEngineProvider);
    VELTO_DECLARE_PROVIDER(c, voiceVerificationApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, callServiceProvider);
    VELTO_DECLARE_PROVIDER(c, matchFiltersProvider);
    VELTO_DECLARE_PROVIDER(c, matchApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, presenceModelsProvider);
    VELTO_DECLARE_PROVIDER(c, matchServiceProvider);
    VELTO_DECLARE_PROVIDER(c, openChatModeRequestProvider);
}

void registerCallsScreens(ScreenRegistry &registry)
{
    // The call screen reads its arguments from the route's leaf: chatId is required text, type
    // falls back to "voice" when absent, incoming is a flag, and the expected peer key comes from
    // the expectedPeerIdentityKey parameter if given.
    registry.add(ScreenId::CallScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        const MatchedRoute &leaf = m.leaf();
        CallScreen::Args args;
        args.chatId = leaf.text(QStringLiteral("chatId"));
        args.type = leaf.optText(QStringLiteral("type")).value_or(QStringLiteral("voice"));
        args.incoming = leaf.flag(QStringLiteral("incoming"));
        args.expectedPeerIk = leaf.optText(QStringLiteral("expectedPeerIdentityKey"));
        return new CallScreen(c, nav, std::move(args));
    });
    // The seal demo screen needs only the navigator; the container and route are ignored.
    registry.add(ScreenId::CallSealDemoScreen,
                 [](AppContainer &, NavigatorModel &nav, const RouteMatch &) { return new CallSealDemoScreen(&nav); });
    registry.add(ScreenId::OpenChatPortalScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new OpenChatPortalScreen(c, &nav);
    });
}

AreaModule callsModule()
{
    return {.name = "calls", .declareProviders = declareCallsProviders, .registerScreens = registerCallsScreens};
}

} // namespace velto
