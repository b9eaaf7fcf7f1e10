#pragma once
// The kinds of message the wallet adds to conversations: payment requests and receipts.
#include "foundation/app_container.h"

namespace velto {

// Adds payment requests and receipts, with their card and the attach sheet's
// request entry, to the container's kinds.
void registerWalletMessageKinds(AppContainer &c);

} // namespace velto
