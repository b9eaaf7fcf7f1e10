#pragma once
// The letters area's front door: its providers (the event hub and the life-bound
// clients) and its screens.
#include "foundation/area_module.h"

namespace velto {

void declareLettersProviders(AppContainer &c);
void registerLettersScreens(ScreenRegistry &registry);

AreaModule lettersModule();

} // namespace velto
