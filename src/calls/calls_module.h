#pragma once
// The calls area's front door: its providers (signalling and matching events, the
// media engine and its settings, the caller seal's query, the call service) and
// its screens.
#include "foundation/area_module.h"

namespace velto {

void declareCallsProviders(AppContainer &c);
void registerCallsScreens(ScreenRegistry &registry);

AreaModule callsModule();

} // namespace velto
