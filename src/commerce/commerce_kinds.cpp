#include "commerce/commerce_kinds.h"

#include "commerce/sticker_kind.h"
#include "commerce/ui/sticker_kind_view.h"
#include "conversation/conversation_providers.h"
#include "conversation/message_kind_registry.h"

namespace velto {

void registerCommerceMessageKinds(AppContainer &c) { messageKindsProvider(c)->add(stickerKind(), stickerKindView()); }

} // namespace velto
