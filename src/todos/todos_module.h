#pragma once
// The to-dos area's front door: its providers (the to-dos' event hub).
#include "foundation/area_module.h"

namespace velto {

void declareTodosProviders(AppContainer &c);

AreaModule todosModule();

} // namespace velto
