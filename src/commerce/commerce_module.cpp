#include "commerce/commerce_module.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/content_api_service.h"
#include "commerce/content_providers.h"
#include "commerce/creator_api_service.h"
#include "commerce/sticker_kind.h"
#include "commerce/stickers_api_service.h"
#include "commerce/store_image_loader.h"
#include "commerce/ui/creator_dashboard_screen.h"
#include "commerce/ui/sticker_kind_view.h"
#include "commerce/ui/store_screen.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
#include "router/route_table.h"
#include "router/screen_registry.h"

namespace velto {

void declareCommerceProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, commerceEventsProvider);
    VELTO_DECLARE_PROVIDER(c, commerceApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, stickersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, ownedStickersProvider);
    // The store: sticker packs of the active space, content packs of the life login.
    VELTO_DECLARE_PROVIDER(c, storePacksProvider);
    VELTO_DECLARE_PROVIDER(c, myPacksProvider);
    VELTO_DECLARE_PROVIDER(c, contentApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, storeContentTypeFilterProvider);
    VELTO_DECLARE_PROVIDER(c, mineContentTypeFilterProvider);
    VELTO_DECLARE_PROVIDER(c, latestContentPacksProvider);
    VELTO_DECLARE_PROVIDER(c, contentWeeklyTopProvider);
    VELTO_DECLARE_PROVIDER(c, myContentPacksProvider);
    VELTO_DECLARE_PROVIDER(c, studioAnalyticsProvider);
    VELTO_DECLARE_PROVIDER(c, storePictureSettingsProvider);
    VELTO_DECLARE_PROVIDER(c, storeImageLoaderProvider);
    // creator studio and dashboard
    VELTO_DECLARE_PROVIDER(c, creatorApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, creatorEarningsProvider);
    VELTO_DECLARE_PROVIDER(c, creatorSalesProvider);
}

void registerCommerceMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(stickerKind(), stickerKindView()); }

void registerCommerceScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::StoreScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new StoreScreen(c, &nav); });
    // "/profile/creator" and its child "analytics" show the same dashboard.
    registry.add(ScreenId::CreatorDashboardScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new CreatorDashboardScreen(c, &nav);
    });
}

AreaModule commerceModule()
{
    return {.name = "commerce",
            .declareProviders = declareCommerceProviders,
            .registerScreens = registerCommerceScreens,
            .extend = registerCommerceMessageKinds};
}

} // namespace velto
