#pragma once
// The account-creation wizard's state: which step the user reached and what the
// steps gathered. It lives in memory for the life of the process; only the
// completion flag is stored (the preference "onboarding_complete").
#include "core/identity_keypair.h"

#include <QDebug>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto {

// The steps in order; the router compares them by index.
enum class OnboardingStep { welcome, legalConsent, passkeyCreate, recoverySetup, profileSetup, firstContact };

inline constexpr int kOnboardingStepCount = 6;

// "OnboardingStep.welcome", ...
QString onboardingStepText(OnboardingStep step);
// The step's route ("/onboarding/welcome", ...).
QString onboardingStepRoute(OnboardingStep step);

// A change of some fields: a field that is not given keeps its value;
// `clearError` empties `error` whatever else is given.
struct OnboardingChange {
    std::optional<OnboardingStep> step;
    std::optional<PublicKeypair> keypair;
    std::optional<QStringList> recoveryPhrase;
    std::optional<bool> recoveryDeferred;
    std::optional<bool> consentTerms;
    std::optional<bool> consentPrivacy;
    std::optional<bool> consentMarketing;
    std::optional<bool> isMinor;
    std::optional<bool> guardianConsentGranted;
    std::optional<std::optional<QString>> nickname; // set to a value or to absent
    std::optional<bool> isCompleted;
    std::optional<bool> isLoading;
    std::optional<QString> error;
    bool clearError = false;
};

struct OnboardingState {
    OnboardingStep step = OnboardingStep::welcome;
    std::optional<PublicKeypair> keypair;
    // The twelve words; memory only, never printed (see operator<< below).
    std::optional<QStringList> recoveryPhrase;
    bool recoveryDeferred = false;
    bool consentTerms = false;
    bool consentPrivacy = false;
    bool consentMarketing = false;
    bool isMinor = false;
    bool guardianConsentPending = false; // false in every state the operations make
    bool guardianConsentGranted = false;
    std::optional<QString> nickname;
    bool isCompleted = false;
    bool isLoading = false;
    std::optional<QString> error;

    // A copy with `change` applied; the copy's `guardianConsentPending` is false.
    OnboardingState copyWith(const OnboardingChange &change) const;

    bool operator==(const OnboardingState &) const = default;
};

// The state for debug output. The recovery phrase appears only as its word count:
// the diagnostics scrubber does not catch Korean words.
QDebug operator<<(QDebug debug, const OnboardingState &state);

} // namespace velto
