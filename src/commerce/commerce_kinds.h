#pragma once
// The kinds of message the commerce area adds to conversations: stickers.
#include "foundation/app_container.h"

namespace velto {

// Adds stickers, with their painter and the compose bar's picker, to the container's kinds.
void registerCommerceMessageKinds(AppContainer &c);

} // namespace velto
