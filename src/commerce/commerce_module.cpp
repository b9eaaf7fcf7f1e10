#include "commerce/commerce_module.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/sticker_kind.h"
#include "commerce/stickers_api_service.h"
#include "commerce/ui/gift_box_screen.h"
#include "commerce/ui/orders_screen.h"
#include "commerce/ui/sticker_kind_view.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"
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
}

void registerMarketScreens(ScreenRegistry &registry)
{
    registry.add(ScreenId::OrdersScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new OrdersScreen(c, nav); });
    registry.add(ScreenId::GiftBoxScreen,
                 [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) { return new GiftBoxScreen(c, nav); });
}

void registerCommerceScreens(ScreenRegistry &registry) { registerMarketScreens(registry); }

void registerCommerceMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(stickerKind(), stickerKindView()); }

AreaModule commerceModule()
{
    return {.name = "commerce",
            .declareProviders = declareCommerceProviders,
            .registerScreens = registerCommerceScreens,
            .extend = registerCommerceMessageKinds};
}

} // namespace velto
