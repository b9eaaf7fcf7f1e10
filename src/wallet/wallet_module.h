#pragma once
// The wallet area's front door: its providers (the wallet service and chain clients),
// its screens, and the kinds of message it adds to conversations (payment requests
// and receipts).
#include "foundation/area_module.h"

namespace velto {

void declareWalletProviders(AppContainer &c);
// "/wallet" and its child "send".
void registerWalletScreens(ScreenRegistry &registry);
// Adds payment requests and receipts, with their card and the attach sheet's
// request entry, to the container's kinds.
void registerWalletMessageKinds(AppContainer &c);

AreaModule walletModule();

} // namespace velto
