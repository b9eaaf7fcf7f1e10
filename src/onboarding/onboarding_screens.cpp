#include "onboarding/onboarding_screens.h"

namespace velto {

void registerOnboardingScreens(ScreenRegistry &registry) { (void)registry; }

} // namespace velto
