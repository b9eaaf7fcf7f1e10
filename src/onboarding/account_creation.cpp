/*
 * Builds the consent list sent at sign-up, sorts creation failures into four user-facing kinds,
 * and runs the account creation coroutine. createAccount takes every service from the container
 * before its first await. It then generates the key and phrase, registers, records consents and
 * publishes prekeys; failures in the last two are only logged and reported. Between awaits it uses
 * QPointer to check that the notifier, and after registration the container too, still exist, and
 * returns false once one is gone. Only after every step does it hand the keypair and phrase to the
 * wizard.
 */
#include "onboarding/account_creation.h"

#include "core/core_providers.h"
#include "core/friendly_error.h"
#include "core/rest_service.h"
#include "crypto/bridge/native_errors.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/errors.h"
#include "onboarding/onboarding_providers.h"

#include <QDebug>

#include <stdexcept>

namespace velto {

namespace {

// One consent entry; every entry names the same policy version.
Json record(const char *type, bool granted)
{
    Json r = Json::object();
    r["consent_type"] = type;
    r["policy_version"] = ss(kConsentPolicyVersion);
    r["granted"] = granted;
    return r;
}

// Matches the native binding's not-initialised error by its type first. Failures of any other type
// match by their text, in either spelling.
bool isNotInitialised(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NativeNotInitializedError &) {
        return true;
    } catch (...) {
    }
    const QString text = errorText(error);
    return text.contains(QLatin1String("has not been initialized")) ||
           text.contains(QLatin1String("has not been initialised"));
}

} // namespace

Json consentRecords(const OnboardingState &state)
{
    Json list = Json::array();
    list.push_back(record("terms_of_service", state.consentTerms));
    list.push_back(record("privacy_policy", state.consentPrivacy));
    // Granted when the user is not a minor, so a minor sends this record as not granted.
    list.push_back(record("age_14_plus", !state.isMinor));
    if (state.consentMarketing)
        list.push_back(record("marketing", true));
    return list;
}

// The velto error types are caught before std::logic_error and std::exception. Any other standard
// exception counts as a reported condition (false), and a thrown value that is not a standard
// exception counts as a program error.
bool isProgramError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StateError &) {
        return true;
    } catch (const ArgumentError &) {
        return true;
    } catch (const RangeError &) {
        return true;
    } catch (const std::logic_error &) {
        return true;
    } catch (const std::exception &) {
        return false;
    } catch (...) {
        return true;
    }
}

CreationFailure classifyCreationFailure(std::exception_ptr error, bool nativeBindingReady)
{
    // Example: a connection failure is not a program error, so it gives unreachable. A logic_error
    // while the binding is ready gives accountCreation.
    if (!isProgramError(error))
        return isConnectionFailure(error) ? CreationFailure::unreachable : CreationFailure::registration;
    if (isNotInitialised(error) || !nativeBindingReady)
        return CreationFailure::nativeModule;
    return CreationFailure::accountCreation;
}

QString creationFailureMessage(CreationFailure failure, bool korean)
{
    switch (failure) {
    case CreationFailure::unreachable:
        return korean ? QStringLiteral("서버에 연결할 수 없습니다. 인터넷 연결을 확인해 주세요.")
                      : QStringLiteral("Can't reach the server. Please check your internet connection.");
    case CreationFailure::registration:
        return korean ? QStringLiteral("등록에 실패했습니다. 다시 시도해 주세요.")
                      : QStringLiteral("Registration failed. Please try again.");
    case CreationFailure::nativeModule:
        return korean ? QStringLiteral(
                            "암호화 모듈을 불러오지 못했습니다. 앱을 업데이트했는지 확인하고 다시 시도해 주세요.")
                      : QStringLiteral("Couldn't load the encryption module. Check that the app is up to date and try "
                                       "again.");
    case CreationFailure::accountCreation:
        return korean ? QStringLiteral("계정 생성에 실패했습니다. 다시 시도해 주세요.")
                      : QStringLiteral("Account creation failed. Please try again.");
    }
    // Reached only for a value outside the enum; the result is an empty text.
    return QString();
}

QCoro::Task<bool> createAccount(QPointer<AppContainer> container)
{
    // Everything is taken now: the step that started the creation may go while it
    // runs, and the wizard's state is still moved on then.
    AppContainer &c = *container;
    QPointer<OnboardingNotifier> onboarding(&onboardingProvider(c));
    const std::shared_ptr<FailureReporter> reporter = failureReporterProvider(c);
    const std::shared_ptr<IdentityKeypairService> keypairs = ffiKeypairServiceProvider(c);
    const std::shared_ptr<AuthService> auth = authServiceProvider(c);
    const std::shared_ptr<VeltoApiClient> api = apiClientProvider(c);
    const std::shared_ptr<E2eSessionManagers> managers = e2eSessionManagersProvider(c);

    // A failure of the key, the phrase or the registration propagates to the caller, and nothing
    // after it runs.
    const PublicKeypair keypair = co_await keypairs->generateKeypair();
    const QStringList words = co_await keypairs->generateRecoveryPhrase();
    const AuthSession session = co_await auth->registerAccount();
    // If the container or the notifier was destroyed during these awaits, the account already
    // exists on the service but the wizard is not moved on.
    if (!container || !onboarding)
        co_return false;
    const std::shared_ptr<PreKeysApiService> prekeys = preKeysApiServiceFor(*container, session);
    // The router sees the new login; the first-launch flag keeps the user in the wizard.
    sessionProvider(*container).reload();

    try {
        // A failure here is logged and reported under the consents tag, and creation continues.
        co_await api->recordConsents(consentRecords(onboarding->state()));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qDebug().noquote() << "[onboarding] consent record deferred:" << errorText(error);
        reporter->report(error, QString(), kOnboardingConsentsTag);
    }
    if (!onboarding)
        co_return false;

    try {
        // Opens the life space manager for the new account, which publishes a bundle through the
        // prekey service bound to this session.
        const std::shared_ptr<E2eSessionManager> manager = co_await managers->open(session.accountId, VeltoSpace::Life);
        co_await manager->generateAndUploadBundle(prekeys);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qDebug().noquote() << "[onboarding] prekey publish deferred (account already created):" << errorText(error);
        reporter->report(error, QString(), kOnboardingPrekeyTag);
    }
    if (!onboarding)
        co_return false;

    // Reached only when the notifier outlived every await; the keypair is handed over before the
    // phrase.
    onboarding->keypairCreated(keypair);
    onboarding->setRecoveryPhrase(words);
    co_return true;
}

} // namespace velto
