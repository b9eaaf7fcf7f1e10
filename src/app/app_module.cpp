/*
 * Declares the app area's providers and registers the shell's four screens, and appModule bundles
 * both under the name "app". Each registered factory builds a new screen from the container.
 * Splash and re-verification also receive the navigator, while the suspension and forced-update
 * screens take only the container. None of the factories reads the route match.
 */
#include "app/app_module.h"

#include "app/app_router.h"
#include "router/screen_registry.h"
#include "ui/ui_providers.h"
#include "app/ui/account_suspended_screen.h"
#include "app/ui/reverify_session_screen.h"
#include "app/ui/splash_screen.h"
#include "app/ui/update_required_screen.h"

namespace velto {

void declareAppProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, screenRegistryProvider);
    // The shared user interface has no module of its own: the root view that puts
    // its settings in force declares them.
    VELTO_DECLARE_PROVIDER(c, motionSettingsProvider);
}

void registerAppScreens(ScreenRegistry &registry)
{
    // Each factory returns a new widget for its screen id.
    registry.add(ScreenId::SplashScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new SplashScreen(c, nav); });
    registry.add(ScreenId::ReverifySessionScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ReverifySessionScreen(c, nav);
    });
    registry.add(ScreenId::AccountSuspendedScreen,
                 [](AppContainer &c, NavigatorModel &, const RouteMatch &) { return new AccountSuspendedScreen(c); });
    registry.add(ScreenId::UpdateRequiredScreen,
                 [](AppContainer &c, NavigatorModel &, const RouteMatch &) { return new UpdateRequiredScreen(c); });
}

AreaModule appModule()
{
    return {.name = "app", .declareProviders = declareAppProviders, .registerScreens = registerAppScreens};
}

} // namespace velto
