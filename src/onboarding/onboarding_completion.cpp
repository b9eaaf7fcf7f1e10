#include "onboarding/onboarding_completion.h"

#include "core/core_providers.h"
#include "foundation/async_value.h"

namespace velto {

namespace {
// The router's first-launch flag is provided by the app shell; it is found by its
// container name so that this area needs nothing above it.
constexpr ProviderKey<AsyncProvider<bool>> kFirstLaunchByName{"firstLaunchProvider"};
} // namespace

QCoro::Task<> completeOnboarding(AppContainer &c)
{
    preferenceStoreProvider(c)->setBool(kOnboardingCompletePreference, true);
    if (const std::shared_ptr<AsyncProvider<bool>> firstLaunch = c.peek(kFirstLaunchByName))
        firstLaunch->reload();
    co_return;
}

} // namespace velto
