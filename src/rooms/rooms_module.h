#pragma once
// The rooms area's front door: its providers (the event hub and the rooms client)
// and its screens.
#include "foundation/area_module.h"

namespace velto {

void declareRoomsProviders(AppContainer &c);
void registerRoomsScreens(ScreenRegistry &registry);

AreaModule roomsModule();

} // namespace velto
