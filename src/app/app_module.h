#pragma once
// The shell's own front door: the screen registry and the shell's screens (splash,
// re-verification, suspension, forced update).
#include "foundation/area_module.h"

namespace velto {

void declareAppProviders(AppContainer &c);
void registerAppScreens(ScreenRegistry &registry);

AreaModule appModule();

} // namespace velto
