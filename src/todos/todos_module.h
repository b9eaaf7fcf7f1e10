#pragma once
// The to-dos area's front door: its providers (the to-dos' event hub, the to-do
// client and its loaders, the work AI service) and its screens.
#include "foundation/area_module.h"

namespace velto {

class ScreenRegistry;

void declareTodosProviders(AppContainer &c);
void registerTodosScreens(ScreenRegistry &registry);

AreaModule todosModule();

} // namespace velto
