#pragma once
#include "router/screen_registry.h"

namespace velto {

// The screens of this area, by route (called once by the composition root).
void registerOnboardingScreens(ScreenRegistry &registry);

} // namespace velto
