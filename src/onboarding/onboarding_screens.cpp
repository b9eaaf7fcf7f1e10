/*
 * Registers the factories for the device-linking, connected-devices, recovery-key and
 * number-management screens. Each factory builds a new screen from the container, and all but the
 * welcome screen also take the navigator. The number screen additionally reads a flag from the
 * matched route.
 */
#include "onboarding/onboarding_screens.h"

#include "onboarding/ui/connected_devices_screen.h"
#include "onboarding/ui/desktop_welcome_screen.h"
#include "onboarding/ui/number_management_screen.h"
#include "onboarding/ui/recovery_screen.h"

namespace velto {

void registerOnboardingScreens(ScreenRegistry &registry)
{
    // Device linking, devices, numbers and the recovery key.
    registry.add(ScreenId::DesktopWelcomeScreen,
                 [](AppContainer &c, NavigatorModel &, const RouteMatch &) { return new DesktopWelcomeScreen(c); });
    registry.add(ScreenId::ConnectedDevicesScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ConnectedDevicesScreen(c, nav);
    });
    registry.add(ScreenId::RecoveryScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new RecoveryScreen(c, nav); });
    registry.add(ScreenId::NumberManagementScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The leaf route's "isWork" flag is passed straight to the screen.
        return new NumberManagementScreen(c, nav, m.leaf().flag(QStringLiteral("isWork")));
    });
}

} // namespace velto
