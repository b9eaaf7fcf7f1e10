#include "admin/admin_module.h"

#include "admin/admin_api_service.h"
#include "admin/moderation_api_service.h"
#include "admin/passkey_assertion.h"
#include "admin/staff_elevation.h"
#include "admin/ui/admin_console_screen.h"
#include "admin/ui/moderation_console_screen.h"
#include "admin/ui/moderation_queue_screen.h"
#include "admin/ui/audit_log_screen.h"
#include "admin/ui/rbac_screen.h"
#include "admin/ui/step_up_screen.h"
#include "router/screen_registry.h"

namespace velto {

void declareAdminProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, staffElevationProvider);
    VELTO_DECLARE_PROVIDER(c, adminApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, adminAuditLogProvider);
    VELTO_DECLARE_PROVIDER(c, adminAuditChainProvider);
    VELTO_DECLARE_PROVIDER(c, adminRoleCatalogProvider);
    VELTO_DECLARE_PROVIDER(c, passkeyAssertionProvider);
    // Sticker-pack review
    VELTO_DECLARE_PROVIDER(c, moderationApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, reviewQueueProvider);
}

void registerAdminScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::AdminConsoleScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new AdminConsoleScreen(c, &nav);
    });
    registry.add(ScreenId::AuditLogScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new AuditLogScreen(c, &nav); });
    registry.add(ScreenId::RbacScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new RbacScreen(c, &nav); });
    // The passkey assertion is the platform's unless the container holds another.
    registry.add(ScreenId::StepUpScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new StepUpScreen(c, &nav, *passkeyAssertionProvider(c));
    });
    // Moderation
    registry.add(ScreenId::ModerationQueueScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ModerationQueueScreen(c, &nav);
    });
    registry.add(ScreenId::ModerationConsoleScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new ModerationConsoleScreen(c, &nav);
    });
}

AreaModule adminModule()
{
    return {.name = "admin", .declareProviders = declareAdminProviders, .registerScreens = registerAdminScreens};
}

} // namespace velto
