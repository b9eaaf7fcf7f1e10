#include "commerce/commerce_module.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/sticker_kind.h"
#include "commerce/stickers_api_service.h"
#include "commerce/ui/sticker_kind_view.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"

namespace velto {

void declareCommerceProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, commerceEventsProvider);
    VELTO_DECLARE_PROVIDER(c, commerceApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, stickersApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, ownedStickersProvider);
}

void registerCommerceMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(stickerKind(), stickerKindView()); }

AreaModule commerceModule()
{
    return {.name = "commerce", .declareProviders = declareCommerceProviders, .extend = registerCommerceMessageKinds};
}

} // namespace velto
