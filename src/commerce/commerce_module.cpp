#include "commerce/commerce_module.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/content_api_service.h"
#include "commerce/content_providers.h"
#include "commerce/sticker_kind.h"
#include "commerce/stickers_api_service.h"
#include "commerce/ui/gift_box_screen.h"
#include "commerce/ui/orders_screen.h"
#include "commerce/store_image_loader.h"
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
    // The marketplace's lists.
    VELTO_DECLARE_PROVIDER(c, myOrdersProvider);
    VELTO_DECLARE_PROVIDER(c, mySalesProvider);
    VELTO_DECLARE_PROVIDER(c, receivedGiftsProvider);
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
}

void registerMarketScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::OrdersScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new OrdersScreen(c, nav); });
    registry.add(ScreenId::GiftBoxScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new GiftBoxScreen(c, nav); });
}

void registerCommerceMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(stickerKind(), stickerKindView()); }

void registerCommerceScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::StoreScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new StoreScreen(c, &nav); });
    registerMarketScreens(registry);
}

AreaModule commerceModule()
{
    return {.name = "commerce",
            .declareProviders = declareCommerceProviders,
            .registerScreens = registerCommerceScreens,
            .extend = registerCommerceMessageKinds};
}

} // namespace velto
