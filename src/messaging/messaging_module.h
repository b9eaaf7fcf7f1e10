#pragma once
// The messaging area's front door: its providers (media, conversations, contacts,
// albums, the local stores, people) and its screens.
#include "foundation/area_module.h"

namespace velto {

void declareMessagingProviders(AppContainer &c);
void registerMessagingScreens(ScreenRegistry &registry);

AreaModule messagingModule();

} // namespace velto
