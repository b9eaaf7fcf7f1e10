#pragma once
// The commerce area's front door: its providers (the store's event hub, sticker packs).
#include "foundation/area_module.h"

namespace velto {

void declareCommerceProviders(AppContainer &c);

AreaModule commerceModule();

} // namespace velto
