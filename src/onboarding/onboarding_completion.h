#pragma once
// Completing onboarding: the preference "onboarding_complete" becomes true and the
// router's first-launch flag loads again, so the redirect leads out of onboarding.
#include "foundation/app_container.h"

#include <QString>
#include <QCoroTask>

namespace velto {

inline const QString kOnboardingCompletePreference = QStringLiteral("onboarding_complete");

QCoro::Task<> completeOnboarding(AppContainer &c);

} // namespace velto
