#pragma once
// The wallet area's front door: its providers (the wallet service).
#include "foundation/area_module.h"

namespace velto {

void declareWalletProviders(AppContainer &c);

AreaModule walletModule();

} // namespace velto
