#pragma once
// The commerce area's front door: its providers (the store's event hub, sticker packs)
// and the kind of message it adds to conversations (stickers).
#include "foundation/area_module.h"

namespace velto {

void declareCommerceProviders(AppContainer &c);
// Adds stickers, with their painter and the compose bar's picker, to the container's kinds.
void registerCommerceMessageKinds(AppContainer &c);

class ScreenRegistry;
// The marketplace's screens: "/orders" and "/gift-box".
void registerMarketScreens(ScreenRegistry &registry);
// The store's screen and the marketplace's.
void registerCommerceScreens(ScreenRegistry &registry);

AreaModule commerceModule();

} // namespace velto
