/*
 * Ties the onboarding area into the application shell. Providers are declared on the container,
 * and a factory is registered for each screen id. Each factory builds a fresh screen on every call
 * from the container, the navigator and the matched route. onboardingModule bundles both functions
 * under the area's name for the composition root.
 */
#include "onboarding/onboarding_module.h"

#include "onboarding/device_link_providers.h"
#include "onboarding/onboarding_providers.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"
#include "router/screen_registry.h"
#include "onboarding/ui/connected_devices_screen.h"
#include "onboarding/ui/desktop_welcome_screen.h"
#include "onboarding/ui/first_contact_screen.h"
#include "onboarding/ui/guardian_consent_screen.h"
#include "onboarding/ui/identity_verify_screen.h"
#include "onboarding/ui/legal_consent_screen.h"
#include "onboarding/ui/number_management_screen.h"
#include "onboarding/ui/passkey_create_screen.h"
#include "onboarding/ui/profile_setup_screen.h"
#include "onboarding/ui/recovery_restore_screen.h"
#include "onboarding/ui/recovery_screen.h"
#include "onboarding/ui/recovery_setup_screen.h"

namespace velto {

void declareOnboardingProviders(AppContainer &c)
{
    // The wizard's own providers come first, then the platform helpers it uses (image picker, URL
    // launcher), then the REST services together with the lists built on them.
    VELTO_DECLARE_PROVIDER(c, firstLaunchProvider);
    VELTO_DECLARE_PROVIDER(c, onboardingProvider);
    VELTO_DECLARE_PROVIDER(c, guardianVerificationServiceProvider);
    VELTO_DECLARE_PROVIDER(c, prekeyBundlePublisherProvider);
    VELTO_DECLARE_PROVIDER(c, imagePickerProvider);
    VELTO_DECLARE_PROVIDER(c, urlLauncherProvider);
    // Device linking, devices, numbers, recovery key, passkey options.
    VELTO_DECLARE_PROVIDER(c, deviceLinkApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, deviceLinkServiceProvider);
    VELTO_DECLARE_PROVIDER(c, devicesApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, devicesListProvider);
    VELTO_DECLARE_PROVIDER(c, numbersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, numbersListProvider);
    VELTO_DECLARE_PROVIDER(c, recoveryApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, passkeyApiServiceProvider);
}

void registerOnboardingScreens(ScreenRegistry &registry)
{
    // Most factories ignore the route match; only the identity, guardian and number screens read a
    // flag or the extra from it.
    registry.add(ScreenId::LegalConsentScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new LegalConsentScreen(c, nav);
    });
    registry.add(ScreenId::PasskeyCreateScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new PasskeyCreateScreen(c, nav);
    });
    registry.add(ScreenId::RecoverySetupScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new RecoverySetupScreen(c, nav);
    });
    registry.add(ScreenId::ProfileSetupScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ProfileSetupScreen(c, nav);
    });
    registry.add(ScreenId::FirstContactScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new FirstContactScreen(c, nav);
    });
    // "/onboarding/verify" and "/profile/verify": the route's flag picks the closing label.
    registry.add(ScreenId::IdentityVerifyScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The flag is read from the leaf of the matched route, so the same screen id serves both
        // paths and only the route's declaration decides which closing label it shows.
        return new IdentityVerifyScreen(c, nav, m.leaf().flag(QStringLiteral("isOnboarding")));
    });
    // No route: other areas push it as a page and pass the page's key as the extra.
    registry.add(ScreenId::GuardianConsentScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The extra is read as an unsigned 64-bit key; a missing or non-numeric extra becomes 0.
        return new GuardianConsentScreen(c, nav, m.extra.toULongLong());
    });
    registry.add(ScreenId::RecoveryRestoreScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new RecoveryRestoreScreen(c, nav);
    });
    // Device linking, devices, numbers and the recovery key.
    registry.add(ScreenId::DesktopWelcomeScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new DesktopWelcomeScreen(c, nav);
    });
    registry.add(ScreenId::ConnectedDevicesScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ConnectedDevicesScreen(c, nav);
    });
    registry.add(ScreenId::RecoveryScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new RecoveryScreen(c, nav); });
    registry.add(ScreenId::NumberManagementScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // As with the identity screen, the leaf route's "isWork" flag is the only thing that tells
        // the two uses of this screen apart.
        return new NumberManagementScreen(c, nav, m.leaf().flag(QStringLiteral("isWork")));
    });
}

AreaModule onboardingModule()
{
    // The designated fields hand the shell the name "onboarding" and the two functions above,
    // which it calls with its container and its screen registry.
    return {.name = "onboarding",
            .declareProviders = declareOnboardingProviders,
            .registerScreens = registerOnboardingScreens};
}

} // namespace velto
