#pragma once
// The letters area's front door: its providers (the letters' event hub).
#include "foundation/area_module.h"

namespace velto {

void declareLettersProviders(AppContainer &c);

AreaModule lettersModule();

} // namespace velto
