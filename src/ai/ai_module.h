#pragma once
// The assistant area's front door: its providers (the agents' event hub) and screens.
#include "foundation/area_module.h"

namespace velto {

class ScreenRegistry;

void declareAiProviders(AppContainer &c);
void registerAiScreens(ScreenRegistry &registry);

AreaModule aiModule();

} // namespace velto
