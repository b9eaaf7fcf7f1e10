#pragma once
// The work area's front door: the performance module's goals and consents, the
// member's private recognition and points, and the administrator's team figures.
#include "foundation/area_module.h"

namespace velto {

void declareWorkProviders(AppContainer &c);
void registerWorkScreens(ScreenRegistry &registry);

AreaModule workModule();

} // namespace velto
