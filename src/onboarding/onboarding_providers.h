#pragma once
// The onboarding area's providers: the wizard's state, the first-launch flag the
// router reads, and the guardian-verification vendor.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/preference_store.h"
#include "onboarding/onboarding_notifier.h"

#include <QCoroTask>
#include <memory>

namespace velto {

class GuardianVerificationService;
class PrekeyBundlePublisher;

// True until onboarding was completed once on this computer: the negation of the
// preference "onboarding_complete" (absent counts as false).
QCoro::Task<bool> isFirstLaunch(std::shared_ptr<PreferenceStore> preferences);

// The first-launch flag; completing onboarding reloads it.
VELTO_PROVIDER_KEY(firstLaunchProvider, AsyncProvider<bool>);
AsyncProvider<bool> &firstLaunchProvider(AppContainer &c);

// The wizard's state for the life of the process.
VELTO_PROVIDER_KEY(onboardingProvider, OnboardingNotifier);
OnboardingNotifier &onboardingProvider(AppContainer &c);

// The guardian vendor at the configured origin, polled on the container's clock.
VELTO_PROVIDER_KEY(guardianVerificationServiceProvider, GuardianVerificationService);
std::shared_ptr<GuardianVerificationService> guardianVerificationServiceProvider(AppContainer &c);

// Keeps this device's prekey bundles published for the active login; the root view
// reads it at start-up.
VELTO_PROVIDER_KEY(prekeyBundlePublisherProvider, PrekeyBundlePublisher);
std::shared_ptr<PrekeyBundlePublisher> prekeyBundlePublisherProvider(AppContainer &c);

} // namespace velto
