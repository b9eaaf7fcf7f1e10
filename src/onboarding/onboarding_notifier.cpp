/*
 * Each wizard operation builds a partial OnboardingChange with only the fields it touches and
 * routes it through apply. apply copies the state with those fields replaced and emits `changed`
 * once. Steps advance in a fixed order: legal consent, passkey, recovery, profile, first contact.
 * Completion writes the preference and then runs the callback given at construction.
 */
#include "onboarding/onboarding_notifier.h"

#include <QPointer>

namespace velto {

OnboardingNotifier::OnboardingNotifier(std::shared_ptr<PreferenceStore> preferences,
                                       std::function<void()> afterCompletion)
    : m_preferences(std::move(preferences)), m_afterCompletion(std::move(afterCompletion))
{}

void OnboardingNotifier::apply(const OnboardingChange &change)
{
    // The state is replaced as a whole rather than edited in place, so a watcher reading state()
    // inside `changed` always sees the full result of the operation.
    m_state = m_state.copyWith(change);
    emit changed();
}

void OnboardingNotifier::enterLegalConsent()
{
    OnboardingChange c;
    c.step = OnboardingStep::legalConsent;
    apply(c);
}

void OnboardingNotifier::setConsentTerms(bool value)
{
    OnboardingChange c;
    c.consentTerms = value;
    // Ticking or unticking terms or privacy clears any shown error; the marketing choice leaves
    // the error as it is.
    c.clearError = true;
    apply(c);
}

void OnboardingNotifier::setConsentPrivacy(bool value)
{
    OnboardingChange c;
    c.consentPrivacy = value;
    c.clearError = true;
    apply(c);
}

void OnboardingNotifier::setConsentMarketing(bool value)
{
    OnboardingChange c;
    c.consentMarketing = value;
    apply(c);
}

void OnboardingNotifier::setIsMinor(bool value)
{
    OnboardingChange c;
    c.isMinor = value;
    // Example: with consent already granted, setIsMinor(true) keeps it true; setIsMinor(false)
    // sets it to false.
    c.guardianConsentGranted = value ? m_state.guardianConsentGranted : false;
    apply(c);
}

void OnboardingNotifier::setGuardianConsentGranted()
{
    OnboardingChange c;
    c.guardianConsentGranted = true;
    apply(c);
}

void OnboardingNotifier::cancelMinorConsent()
{
    OnboardingChange c;
    c.isMinor = false;
    c.guardianConsentGranted = false;
    apply(c);
}

void OnboardingNotifier::proceedFromConsent()
{
    OnboardingChange c;
    c.step = OnboardingStep::passkeyCreate;
    apply(c);
}

void OnboardingNotifier::setKeypairLoading()
{
    OnboardingChange c;
    c.isLoading = true;
    apply(c);
}

void OnboardingNotifier::setKeypairError(const QString &message)
{
    OnboardingChange c;
    c.isLoading = false;
    c.error = message;
    apply(c);
}

void OnboardingNotifier::keypairCreated(const PublicKeypair &keypair)
{
    OnboardingChange c;
    c.step = OnboardingStep::recoverySetup;
    c.keypair = keypair;
    c.isLoading = false;
    apply(c);
}

void OnboardingNotifier::setRecoveryPhrase(const QStringList &words)
{
    OnboardingChange c;
    c.recoveryPhrase = words;
    apply(c);
}

void OnboardingNotifier::recoveryConfirmed()
{
    OnboardingChange c;
    c.step = OnboardingStep::profileSetup;
    c.recoveryDeferred = false;
    apply(c);
}

void OnboardingNotifier::deferRecovery()
{
    OnboardingChange c;
    c.step = OnboardingStep::profileSetup;
    c.recoveryDeferred = true;
    apply(c);
}

void OnboardingNotifier::setNickname(const std::optional<QString> &nickname)
{
    OnboardingChange c;
    // The outer optional marks the nickname as changed and the inner one carries the value, so
    // passing std::nullopt clears a stored nickname instead of leaving it unchanged.
    c.nickname = std::optional<std::optional<QString>>(std::in_place, nickname);
    apply(c);
}

void OnboardingNotifier::proceedFromProfile()
{
    OnboardingChange c;
    c.step = OnboardingStep::firstContact;
    apply(c);
}

QCoro::Task<> OnboardingNotifier::completeOnboarding()
{
    // The guard lets the coroutine notice whether this notifier still exists once the preference
    // write returns.
    QPointer<OnboardingNotifier> self(this);
    OnboardingChange loading;
    loading.isLoading = true;
    apply(loading);
    // The store is held through a local copy, which keeps it alive for the call even if the
    // notifier is destroyed meanwhile.
    const std::shared_ptr<PreferenceStore> preferences = m_preferences;
    preferences->setBool(kOnboardingCompleteKey, true);
    // If the notifier is gone, the coroutine returns without touching members, and the callback is
    // not run.
    if (!self)
        co_return;
    OnboardingChange done;
    done.isCompleted = true;
    done.isLoading = false;
    apply(done);
    // The callback runs only after the completed, non-loading state has been emitted.
    if (m_afterCompletion)
        m_afterCompletion();
}

} // namespace velto
