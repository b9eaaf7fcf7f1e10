#include "onboarding/onboarding_providers.h"

#include "onboarding/device_link_providers.h"

namespace velto {

void declareOnboardingProviders(AppContainer &c)
{
    // Device linking, devices, numbers, recovery key, passkey options.
    declareDeviceLinkProviders(c);
}

} // namespace velto
