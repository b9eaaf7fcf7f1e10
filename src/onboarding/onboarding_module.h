#pragma once
// The onboarding area's front door: its providers (the wizard, device linking,
// devices, numbers, recovery key, passkey options) and its screens.
#include "foundation/area_module.h"

namespace velto {

void declareOnboardingProviders(AppContainer &c);
void registerOnboardingScreens(ScreenRegistry &registry);

AreaModule onboardingModule();

} // namespace velto
