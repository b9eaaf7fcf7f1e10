#include "onboarding/onboarding_providers.h"

namespace velto {

void declareOnboardingProviders(AppContainer &c) { (void)c; }

} // namespace velto
