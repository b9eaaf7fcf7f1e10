#pragma once
// The profile area's front door: the user's own pages (profile, open and public
// profile, space switch, settings hub, focus mode, consents, data export) and the
// transparency pages (transparency report, trust panel).
#include "foundation/area_module.h"

namespace velto {

void declareProfileProviders(AppContainer &c);
void registerProfileScreens(ScreenRegistry &registry);
// Starts focus mode, so that the chat list's stripe follows the stored choice from
// the first frame on.
void installProfile(AppContainer &c);

AreaModule profileModule();

} // namespace velto
