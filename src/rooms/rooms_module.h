#pragma once
// The rooms area's front door: its providers (the event hub and the rooms clients).
#include "foundation/area_module.h"

namespace velto {

void declareRoomsProviders(AppContainer &c);

AreaModule roomsModule();

} // namespace velto
