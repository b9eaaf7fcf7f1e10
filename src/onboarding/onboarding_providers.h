#pragma once
#include "foundation/app_container.h"

namespace velto {

// Declares the onboarding area's providers for the start-up check.
void declareOnboardingProviders(AppContainer &c);

} // namespace velto
