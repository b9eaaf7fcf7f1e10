#pragma once
// The care area's front door: care days with their sealed labels and shares, family
// pacts, and the family screens.
#include "foundation/area_module.h"

namespace velto {

void declareCareProviders(AppContainer &c);
void registerCareScreens(ScreenRegistry &registry);

AreaModule careModule();

} // namespace velto
