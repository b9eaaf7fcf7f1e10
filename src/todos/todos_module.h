#pragma once
// The to-dos area's front door: the to-do client and its loaders, the sync
// events, the display preferences and the to-do screens.
#include "foundation/area_module.h"

namespace velto {

void declareTodosProviders(AppContainer &c);
void registerTodosScreens(ScreenRegistry &registry);

AreaModule todosModule();

} // namespace velto
