#pragma once
// The pieces of account creation that need no screen: the consent records sent to
// the service, and which message a failure of the creation shows.
#include "foundation/json.h"
#include "onboarding/onboarding_state.h"

#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <exception>

namespace velto {

class AppContainer;

// Diagnostics tags of account creation.
inline const QString kOnboardingFfiReinitTag = QStringLiteral("onboarding.ffi_reinit");
inline const QString kOnboardingConsentsTag = QStringLiteral("onboarding.consents");
inline const QString kOnboardingPrekeyTag = QStringLiteral("onboarding.prekey");
inline const QString kOnboardingRegisterTag = QStringLiteral("onboarding.register");

// The account's creation once the local unlock passed and the native library is
// ready: the life identity key and its phrase, the registration, the consent
// records and the first prekey bundles of the life space (through the space's one
// manager), then `keypairCreated` and `setRecoveryPhrase`. A failure of the key,
// the phrase or the registration reaches the caller; failed consents or bundles are
// reported and the account goes on. Answers whether the wizard's state was moved on
// (false when the container went meanwhile).
QCoro::Task<bool> createAccount(QPointer<AppContainer> container);

// The policy version every consent record names.
inline const QString kConsentPolicyVersion = QStringLiteral("2026-06-19");

// "terms_of_service", "privacy_policy" and "age_14_plus" (the negation of
// `isMinor`) always, "marketing" (granted) only when it was given; each record is
// {"consent_type", "policy_version", "granted"} in that order. No record speaks
// for a guardian.
Json consentRecords(const OnboardingState &state);

// What went wrong, as the creation step tells the user.
enum class CreationFailure {
    unreachable,    // the service could not be reached
    registration,   // the service or a data layer refused
    nativeModule,   // the native crypto library is not usable
    accountCreation // anything else
};

// By kind: a connection that could not be made is `unreachable`; the crypto
// binding's not-initialised error, or a program error while the binding is not
// initialised, is `nativeModule`; any other recoverable condition (transport,
// format, time-out, native reply, local authentication) is `registration`; the
// rest is `accountCreation`. Failures that carry no kind fall back to their text.
CreationFailure classifyCreationFailure(std::exception_ptr error, bool nativeBindingReady);

// The message of a failure kind, Korean or English.
QString creationFailureMessage(CreationFailure failure, bool korean);

// Whether the failure is a program error (a state, argument or range error, a
// logic error, or no standard exception at all) rather than a condition the
// transport or a platform layer reported.
bool isProgramError(std::exception_ptr error);

} // namespace velto
