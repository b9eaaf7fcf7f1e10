#pragma once
// The staff consoles' front door: the administration client, the step-up
// elevation, and the staff tools.
#include "foundation/area_module.h"

namespace velto {

void declareAdminProviders(AppContainer &c);
void registerAdminScreens(ScreenRegistry &registry);

AreaModule adminModule();

} // namespace velto
