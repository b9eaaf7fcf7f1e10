#pragma once
// The core area's front door: the shell's providers, declared for the start-up check.
#include "foundation/area_module.h"

namespace velto {

void declareCoreProviders(AppContainer &c);

AreaModule coreModule();

} // namespace velto
