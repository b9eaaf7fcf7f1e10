#pragma once
// The care area's front door: care days with their sealed labels and shares (whose
// requests travel as cards in conversations), family pacts, and the family screens.
#include "foundation/area_module.h"

namespace velto {

void declareCareProviders(AppContainer &c);
void registerCareScreens(ScreenRegistry &registry);
// The care share request as a kind of message: its card in conversations.
void registerCareMessageKinds(AppContainer &c);

AreaModule careModule();

} // namespace velto
