#pragma once
// The operations that move the wizard's state. Each replaces the whole state with
// one copy, so watchers see one `changed` per operation (two for completion).
#include "foundation/async_value.h"
#include "foundation/preference_store.h"
#include "onboarding/onboarding_state.h"

#include <QCoroTask>
#include <functional>
#include <memory>

namespace velto {

// The preference that keeps a completed onboarding (true once completed).
inline const QString kOnboardingCompleteKey = QStringLiteral("onboarding_complete");

class OnboardingNotifier : public ChangeNotifier {
    Q_OBJECT
public:
    // `afterCompletion` runs once the completion flag is stored: it makes the
    // first-launch flag and the stored session be read again.
    OnboardingNotifier(std::shared_ptr<PreferenceStore> preferences, std::function<void()> afterCompletion);

    const OnboardingState &state() const { return m_state; }

    // The way into account creation from the welcome step.
    void enterLegalConsent();

    void setConsentTerms(bool value);
    void setConsentPrivacy(bool value);
    void setConsentMarketing(bool value);
    // A "yes" keeps a granted guardian consent; a "no" clears it.
    void setIsMinor(bool value);
    void setGuardianConsentGranted();
    void cancelMinorConsent();
    void proceedFromConsent();

    void setKeypairLoading();
    void setKeypairError(const QString &message);
    void keypairCreated(const PublicKeypair &keypair);
    void setRecoveryPhrase(const QStringList &words);

    void recoveryConfirmed();
    void deferRecovery();

    void setNickname(const std::optional<QString> &nickname);
    void proceedFromProfile();

    // Stores "onboarding_complete" as true. A failed write reaches the caller and
    // leaves the state loading and not completed.
    QCoro::Task<> completeOnboarding();

private:
    void apply(const OnboardingChange &change);

    std::shared_ptr<PreferenceStore> m_preferences;
    std::function<void()> m_afterCompletion;
    OnboardingState m_state;
};

} // namespace velto
