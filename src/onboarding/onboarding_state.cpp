/*
 * Holds the wizard state's pure helpers. These give each step a debug name and a route, and
 * produce the state that results from applying an OnboardingChange. copyWith takes only the fields
 * the change sets, so an operation states just what it alters. The debug printer shows counts and
 * markers in place of the recovery phrase and the nickname.
 */
#include "onboarding/onboarding_state.h"

namespace velto {

namespace {

const char *stepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return "welcome";
    case OnboardingStep::legalConsent:
        return "legalConsent";
    case OnboardingStep::passkeyCreate:
        return "passkeyCreate";
    case OnboardingStep::recoverySetup:
        return "recoverySetup";
    case OnboardingStep::profileSetup:
        return "profileSetup";
    case OnboardingStep::firstContact:
        return "firstContact";
    }
    // This is reached only for a value outside the enumerators, which is named "welcome".
    return "welcome";
}

} // namespace

QString onboardingStepText(OnboardingStep step)
{
    // Example: passkeyCreate prints as "OnboardingStep.passkeyCreate".
    return QStringLiteral("OnboardingStep.") + QLatin1String(stepName(step));
}

QString onboardingStepRoute(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return QStringLiteral("/onboarding/welcome");
    case OnboardingStep::legalConsent:
        return QStringLiteral("/onboarding/consent");
    case OnboardingStep::passkeyCreate:
        return QStringLiteral("/onboarding/passkey");
    case OnboardingStep::recoverySetup:
        return QStringLiteral("/onboarding/recovery");
    case OnboardingStep::profileSetup:
        return QStringLiteral("/onboarding/profile");
    case OnboardingStep::firstContact:
        return QStringLiteral("/onboarding/first-contact");
    }
    // A value outside the enumerators is routed to the welcome page.
    return QStringLiteral("/onboarding/welcome");
}

OnboardingState OnboardingState::copyWith(const OnboardingChange &c) const
{
    // Fields the change leaves empty keep the current state's values.
    OnboardingState s = *this;
    if (c.step)
        s.step = *c.step;
    // Keypair, recovery phrase and error are copied as optionals, so a set change can only replace
    // a present value and cannot empty it.
    if (c.keypair)
        s.keypair = c.keypair;
    if (c.recoveryPhrase)
        s.recoveryPhrase = c.recoveryPhrase;
    if (c.recoveryDeferred)
        s.recoveryDeferred = *c.recoveryDeferred;
    if (c.consentTerms)
        s.consentTerms = *c.consentTerms;
    if (c.consentPrivacy)
        s.consentPrivacy = *c.consentPrivacy;
    if (c.consentMarketing)
        s.consentMarketing = *c.consentMarketing;
    if (c.isMinor)
        s.isMinor = *c.isMinor;
    if (c.guardianConsentGranted)
        s.guardianConsentGranted = *c.guardianConsentGranted;
    if (c.nickname)
        s.nickname = *c.nickname;
    if (c.isCompleted)
        s.isCompleted = *c.isCompleted;
    if (c.isLoading)
        s.isLoading = *c.isLoading;
    if (c.error)
        s.error = c.error;
    // This is checked after `error`, so a change that sets an error and also asks for a clear
    // leaves no error.
    if (c.clearError)
        s.error.reset();
    // Every change, even an empty one, resets the pending guardian consent to false.
    s.guardianConsentPending = false;
    return s;
}

QDebug operator<<(QDebug debug, const OnboardingState &s)
{
    QDebugStateSaver saver(debug);
    // Only the key's public hex is shown. The phrase appears as its word count (for example "<12
    // words>") and the nickname as "set" or "none", so the debug output never contains either one.
    debug.nospace().noquote() << "OnboardingState(" << onboardingStepText(s.step)
                              << ", keypair: " << (s.keypair ? s.keypair->publicKeyHex : QStringLiteral("none"))
                              << ", recoveryPhrase: "
                              << (s.recoveryPhrase ? QStringLiteral("<%1 words>").arg(s.recoveryPhrase->size())
                                                   : QStringLiteral("none"))
                              << ", recoveryDeferred: " << s.recoveryDeferred << ", terms: " << s.consentTerms
                              << ", privacy: " << s.consentPrivacy << ", marketing: " << s.consentMarketing
                              << ", isMinor: " << s.isMinor << ", guardianGranted: " << s.guardianConsentGranted
                              << ", nickname: " << (s.nickname ? QStringLiteral("set") : QStringLiteral("none"))
                              << ", isCompleted: " << s.isCompleted << ", isLoading: " << s.isLoading
                              << ", error: " << s.error.value_or(QStringLiteral("none")) << ")";
    return debug;
}

} // namespace velto
