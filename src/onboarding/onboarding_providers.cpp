#include "onboarding/onboarding_providers.h"

#include "core/core_providers.h"
#include "foundation/foundation_providers.h"
#include "onboarding/guardian_verification_service.h"
#include "onboarding/prekey_bundle_publisher.h"
#include "platform/url_launcher.h"

namespace velto {

QCoro::Task<bool> isFirstLaunch(std::shared_ptr<PreferenceStore> preferences)
{
    co_return !preferences->getBool(kOnboardingCompleteKey).value_or(false);
}

AsyncProvider<bool> &firstLaunchProvider(AppContainer &c)
{
    return *c.get(firstLaunchProviderKey, [&c] {
        std::shared_ptr<PreferenceStore> prefs = preferenceStoreProvider(c);
        return std::make_shared<AsyncProvider<bool>>([prefs] { return isFirstLaunch(prefs); });
    });
}

OnboardingNotifier &onboardingProvider(AppContainer &c)
{
    return *c.get(onboardingProviderKey, [&c] {
        AppContainer *container = &c;
        return std::make_shared<OnboardingNotifier>(preferenceStoreProvider(c), [container] {
            // The router follows both: out of onboarding, to the messages with the
            // stored login or to re-authentication without one. The login is read
            // again first: the flag answers at once, and the router must then see a
            // read in progress rather than the login from before onboarding.
            sessionProvider(*container).reload();
            firstLaunchProvider(*container).reload();
        });
    });
}

std::shared_ptr<GuardianVerificationService> guardianVerificationServiceProvider(AppContainer &c)
{
    return c.get(guardianVerificationServiceProviderKey, [&c] {
        return std::make_shared<GuardianVerificationService>(c.settings().guardianVendorOrigin, clockProvider(c),
                                                             urlLauncherProvider(c), !VELTO_DEV_BUILD);
    });
}

std::shared_ptr<PrekeyBundlePublisher> prekeyBundlePublisherProvider(AppContainer &c)
{
    return c.get(prekeyBundlePublisherProviderKey, [&c] {
        auto publisher = std::make_shared<PrekeyBundlePublisher>(c);
        publisher->check();
        return publisher;
    });
}

} // namespace velto
