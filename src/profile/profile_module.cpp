#include "profile/profile_module.h"

#include "profile/focus_mode_service.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/consent_management_screen.h"
#include "profile/ui/data_export_screen.h"
#include "profile/ui/dual_space_switch_screen.h"
#include "profile/ui/focus_settings_screen.h"
#include "profile/ui/open_profile_settings_screen.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/public_profile_screen.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/trust_panel_screen.h"
#include "router/screen_registry.h"

namespace velto {

void declareProfileProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, openProfileApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, focusModeProvider);
    VELTO_DECLARE_PROVIDER(c, canaryTrustProvider);
    VELTO_DECLARE_PROVIDER(c, canaryApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, canaryProvider);
    VELTO_DECLARE_PROVIDER(c, transparencyProvider);
    VELTO_DECLARE_PROVIDER(c, canarySignatureProvider);
    VELTO_DECLARE_PROVIDER(c, licenceRegistryProvider);
}

void registerProfileScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::ProfileScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new ProfileScreen(c, nav); });
    registry.add(ScreenId::SettingsScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new SettingsScreen(c, nav); });
    registry.add(ScreenId::FocusSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new FocusSettingsScreen(c, nav);
    });
    registry.add(ScreenId::OpenProfileSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new OpenProfileSettingsScreen(c, nav);
    });
    registry.add(ScreenId::PublicProfileScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new PublicProfileScreen(c, nav, m.leaf().text(QStringLiteral("username")));
    });
    registry.add(ScreenId::DualSpaceSwitchScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new DualSpaceSwitchScreen(c, nav);
    });
    registry.add(ScreenId::ConsentManagementScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ConsentManagementScreen(c, nav);
    });
    registry.add(ScreenId::DataExportScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new DataExportScreen(c, nav); });
    // From the profile's route with its label only; from a conversation with the
    // peer's arguments as the extra value.
    registry.add(ScreenId::TrustPanelScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        TrustPanelArgs args;
        if (m.extra.canConvert<TrustPanelArgs>())
            args = m.extra.value<TrustPanelArgs>();
        else
            args.peerLabel = m.leaf().optText(QStringLiteral("peerLabel")).value_or(ptext::fromProfileLabel);
        return new TrustPanelScreen(c, nav, std::move(args));
    });
}

void installProfile(AppContainer &c) { (void)focusModeProvider(c); }

AreaModule profileModule()
{
    return {.name = "profile",
            .declareProviders = declareProfileProviders,
            .registerScreens = registerProfileScreens,
            .install = installProfile};
}

} // namespace velto
