#include "commerce/commerce_module.h"

#include "commerce/commerce_events.h"
#include "commerce/stickers_api_service.h"

namespace velto {

void declareCommerceProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, commerceEventsProvider);
    VELTO_DECLARE_PROVIDER(c, stickersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, ownedStickersProvider);
}

AreaModule commerceModule() { return {.name = "commerce", .declareProviders = declareCommerceProviders}; }

} // namespace velto
