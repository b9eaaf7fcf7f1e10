// The wizard's state and operations, the first-launch flag, the consent records,
// the creation failures by kind, and the step guard the redirect applies.
#include "core/friendly_error.h"
#include "crypto/bridge/native_errors.h"
#include "foundation/api_exception.h"
#include "foundation/local_authenticator.h"
#include "onboarding/account_creation.h"
#include "onboarding/onboarding_providers.h"
#include "router/redirect.h"

#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "utf8.h"

#include <QDebug>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Tests the onboarding wizard's state holder and the helpers around it. Each OnboardingNotifier
// operation is compared with a copy of the earlier state edited by hand, so one changed signal
// plus state equality shows that exactly the intended fields moved. Further tests cover how
// copyWith merges a change, debug output that hides the recovery words, completion writing the
// first-launch flag through a PreferenceStore, the consent records built from a state, the mapping
// of thrown exceptions to CreationFailure kinds, and the redirect guard for the current step. The
// Notifier helper pairs a notifier with an in-memory store and a completion counter. kWords
// supplies a twelve-word phrase for the phrase and debug tests.
const QStringList kWords = {s("여명"),   s("가람"),   s("솔바람"), s("파도"), s("이슬"), s("모닥불"),
                            s("지평선"), s("나침반"), s("물결"),   s("빛살"), s("구름"), s("바람")};

// A preference store whose writes fail (a full disk).
class FailingPreferences final : public InMemoryPreferenceStore {
protected:
    // Every put throws StateError. The completion test uses this to check that a failed flag write
    // leaves the notifier loading and never calls the completion callback.
    void put(const QString &, Json) override { throw StateError(QStringLiteral("disk full")); }
};

// Members initialise in declaration order, so prefs and completions exist before notifier takes
// the store and a lambda that captures this to count completion callbacks.
struct Notifier {
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    int completions = 0;
    OnboardingNotifier notifier{prefs, [this] { ++completions; }};
};

} // namespace

// Each case runs on a fresh Notifier. before sets up a starting state, expect edits a copy of that
// state into the wanted result, and op must emit changed exactly once and produce that copy. Any
// field changed beyond the listed ones therefore breaks the equality.
TEST(OnboardingState, EveryOperationMakesOneStateAndOneChange)
{
    struct Case {
        const char *name;
        std::function<void(OnboardingNotifier &)> before;
        std::function<void(OnboardingNotifier &)> op;
        std::function<void(OnboardingState &)> expect; // applied to the state before the operation
    };
    const PublicKeypair key{QStringLiteral("00aaff")};
    // Sets an error first, so a case can show whether its operation clears the error (terms,
    // privacy) or keeps it (marketing, loading, key creation).
    const auto withError = [](OnboardingNotifier &n) { n.setKeypairError(QStringLiteral("boom")); };
    const std::vector<Case> cases = {
        {"enterLegalConsent",
         {},
         [](auto &n) { n.enterLegalConsent(); },
         [](auto &s) { s.step = OnboardingStep::legalConsent; }},
        {"setConsentTerms clears the error", withError, [](auto &n) { n.setConsentTerms(true); },
         [](auto &s) {
             s.consentTerms = true;
             s.error.reset();
         }},
        {"setConsentPrivacy clears the error", withError, [](auto &n) { n.setConsentPrivacy(true); },
         [](auto &s) {
             s.consentPrivacy = true;
             s.error.reset();
         }},
        {"setConsentMarketing keeps the error", withError, [](auto &n) { n.setConsentMarketing(true); },
         [](auto &s) { s.consentMarketing = true; }},
        {"setIsMinor(true) keeps a granted consent", [](auto &n) { n.setGuardianConsentGranted(); },
         [](auto &n) { n.setIsMinor(true); }, [](auto &s) { s.isMinor = true; }},
        {"setIsMinor(false) clears it",
         [](auto &n) {
             // Starts as a minor with a granted consent, so the reset of guardianConsentGranted by
             // setIsMinor(false) can be seen.
             n.setIsMinor(true);
             n.setGuardianConsentGranted();
         },
         [](auto &n) { n.setIsMinor(false); },
         [](auto &s) {
             s.isMinor = false;
             s.guardianConsentGranted = false;
         }},
        {"setGuardianConsentGranted",
         {},
         [](auto &n) { n.setGuardianConsentGranted(); },
         [](auto &s) { s.guardianConsentGranted = true; }},
        {"cancelMinorConsent",
         [](auto &n) {
             n.setIsMinor(true);
             n.setGuardianConsentGranted();
         },
         [](auto &n) { n.cancelMinorConsent(); },
         [](auto &s) {
             s.isMinor = false;
             s.guardianConsentGranted = false;
         }},
        {"proceedFromConsent",
         {},
         [](auto &n) { n.proceedFromConsent(); },
         [](auto &s) { s.step = OnboardingStep::passkeyCreate; }},
        {"setKeypairLoading keeps the error", withError, [](auto &n) { n.setKeypairLoading(); },
         [](auto &s) { s.isLoading = true; }},
        {"setKeypairError", [](auto &n) { n.setKeypairLoading(); },
         [](auto &n) { n.setKeypairError(QStringLiteral("x")); },
         [](auto &s) {
             s.isLoading = false;
             // The before step makes isLoading true, so this shows that setKeypairError both ends
             // loading and stores the text.
             s.error = QStringLiteral("x");
         }},
        {"keypairCreated keeps the error", withError, [key](auto &n) { n.keypairCreated(key); },
         [key](auto &s) {
             // Creating the key jumps straight to recoverySetup and ends loading, but an error set
             // earlier survives.
             s.keypair = key;
             s.step = OnboardingStep::recoverySetup;
             s.isLoading = false;
         }},
        {"setRecoveryPhrase",
         {},
         [](auto &n) { n.setRecoveryPhrase(kWords); },
         [](auto &s) { s.recoveryPhrase = kWords; }},
        {"recoveryConfirmed clears the postponement", [](auto &n) { n.deferRecovery(); },
         [](auto &n) { n.recoveryConfirmed(); },
         [](auto &s) {
             // The before step defers recovery, so this shows that confirming resets
             // recoveryDeferred as well as advancing to profileSetup.
             s.step = OnboardingStep::profileSetup;
             s.recoveryDeferred = false;
         }},
        {"deferRecovery",
         {},
         [](auto &n) { n.deferRecovery(); },
         [](auto &s) {
             s.recoveryDeferred = true;
             s.step = OnboardingStep::profileSetup;
         }},
        {"setNickname",
         {},
         [](auto &n) { n.setNickname(s("하늘")); },
         [](auto &s) { s.nickname = QString::fromUtf8("하늘"); }},
        {"setNickname(absent)", [](auto &n) { n.setNickname(s("하늘")); }, [](auto &n) { n.setNickname(std::nullopt); },
         [](auto &s) { s.nickname.reset(); }},
        {"proceedFromProfile",
         {},
         [](auto &n) { n.proceedFromProfile(); },
         [](auto &s) { s.step = OnboardingStep::firstContact; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Notifier n;
        if (c.before)
            c.before(n.notifier);
        // The expected state is copied after before has run and before op runs, so only op's
        // effect is compared.
        OnboardingState expected = n.notifier.state();
        c.expect(expected);
        // The spy is attached only at this point, so signals emitted by before are not counted.
        QSignalSpy changes(&n.notifier, &ChangeNotifier::changed);
        c.op(n.notifier);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(n.notifier.state(), expected);
        // None of the listed operations ever sets guardianConsentPending.
        EXPECT_FALSE(n.notifier.state().guardianConsentPending);
    }
}

// clearError beats a supplied error. Fields the change leaves unset keep the source's values, so
// step stays welcome. guardianConsentPending is dropped even when the source had it.
TEST(OnboardingState, CopyWithKeepsWhatIsNotGivenAndClearErrorWins)
{
    OnboardingState s;
    s.error = QStringLiteral("old");
    s.guardianConsentPending = true; // not a state the operations make; a copy never keeps it
    OnboardingChange c;
    c.error = QStringLiteral("new");
    c.clearError = true;
    c.consentTerms = true;
    const OnboardingState copy = s.copyWith(c);
    EXPECT_FALSE(copy.error.has_value());
    EXPECT_TRUE(copy.consentTerms);
    EXPECT_FALSE(copy.guardianConsentPending);
    EXPECT_EQ(copy.step, OnboardingStep::welcome);
    // A step's text is the enum type name, a dot and the value name. The loop below pins step
    // index i to entry i of onboardingStepRoutes, so the enum order and the route list must stay
    // aligned.
    EXPECT_EQ(onboardingStepText(OnboardingStep::passkeyCreate), QStringLiteral("OnboardingStep.passkeyCreate"));
    // The step routes are the router's list, in step order.
    for (int i = 0; i < kOnboardingStepCount; ++i)
        EXPECT_EQ(onboardingStepRoute(OnboardingStep(i)), onboardingStepRoutes()[i]);
}

TEST(OnboardingState, DebugOutputNeverCarriesTheWords)
{
    OnboardingState s;
    s.recoveryPhrase = kWords;
    // The nickname is made equal to the first word, so the check also fails if operator<< prints
    // the nickname verbatim. The phrase itself must appear only as its word count.
    s.nickname = s.recoveryPhrase->at(0);
    QString out;
    QDebug(&out) << s;
    for (const QString &w : kWords)
        EXPECT_FALSE(out.contains(w)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("<12 words>")));
}

TEST(OnboardingState, CompletionStoresTheFlagAndAFailedWriteLeavesItLoading)
{
    Notifier n;
    QSignalSpy changes(&n.notifier, &ChangeNotifier::changed);
    runTask(n.notifier.completeOnboarding());
    // A working store gives two changed signals. The run ends with isCompleted true and isLoading
    // false, the flag stored as bool true and the callback run once.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(n.notifier.state().isCompleted);
    EXPECT_FALSE(n.notifier.state().isLoading);
    EXPECT_EQ(n.prefs->getBool(kOnboardingCompleteKey), true);
    EXPECT_EQ(n.completions, 1);

    auto failing = std::make_shared<FailingPreferences>();
    int completions = 0;
    OnboardingNotifier broken(failing, [&completions] { ++completions; });
    // The StateError from put escapes the task. The state stays loading and not completed and the
    // callback never runs, which shows the flag write happens before completion is recorded.
    EXPECT_THROW(runTask(broken.completeOnboarding()), StateError);
    EXPECT_TRUE(broken.state().isLoading);
    EXPECT_FALSE(broken.state().isCompleted);
    EXPECT_EQ(completions, 0);
}

TEST(OnboardingState, FirstLaunchUntilCompletedAndFalseAtOnceAfterwards)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    auto prefs = std::make_shared<InMemoryPreferenceStore>();
    // The container is built on the same store, so its providers and the direct isFirstLaunch
    // calls read one set of preferences.
    auto container = makeTestContainer(service, {.preferences = prefs});
    EXPECT_TRUE(runTask(isFirstLaunch(prefs)));
    prefs->setBool(kOnboardingCompleteKey, false);
    // A stored false still counts as a first launch.
    EXPECT_TRUE(runTask(isFirstLaunch(prefs)));
    prefs->setString(kOnboardingCompleteKey, QStringLiteral("true")); // another type counts as absent
    EXPECT_TRUE(runTask(isFirstLaunch(prefs)));
    prefs->remove(kOnboardingCompleteKey);

    // The provider's first read sees no flag and reports a first launch.
    EXPECT_TRUE(runTask(firstLaunchProvider(*container).future()));
    runTask(onboardingProvider(*container).completeOnboarding());
    // No restart: the provider was read again by the completion.
    EXPECT_EQ(firstLaunchProvider(*container).value().value, false);
    EXPECT_FALSE(runTask(isFirstLaunch(prefs)));
}

// In these cases terms and privacy always yield granted records. The age record's granted value is
// the inverse of isMinor. A marketing record appears only when consentMarketing is set, and
// guardianConsentGranted adds no record.
TEST(OnboardingState, ConsentRecordsPerAgeAndMarketingAnswer)
{
    struct Case {
        bool minor, guardian, marketing;
        Json expected;
    };
    const auto rec = [](const char *type, bool granted) {
        return Json{{"consent_type", type}, {"policy_version", "2026-06-19"}, {"granted", granted}};
    };
    const std::vector<Case> cases = {
        {false, false, false,
         Json::array({rec("terms_of_service", true), rec("privacy_policy", true), rec("age_14_plus", true)})},
        {false, false, true,
         Json::array({rec("terms_of_service", true), rec("privacy_policy", true), rec("age_14_plus", true),
                      rec("marketing", true)})},
        // A minor with a guardian's consent: no record speaks for the guardian.
        {true, true, false,
         Json::array({rec("terms_of_service", true), rec("privacy_policy", true), rec("age_14_plus", false)})},
    };
    for (const Case &c : cases) {
        OnboardingState s;
        s.consentTerms = s.consentPrivacy = true;
        s.isMinor = c.minor;
        s.guardianConsentGranted = c.guardian;
        s.consentMarketing = c.marketing;
        const Json records = consentRecords(s);
        EXPECT_EQ(records, c.expected);
        // items() yields keys in stored order, so this loop pins the key order of each record on
        // top of the content equality above.
        for (const Json &r : records) {
            std::vector<std::string> keys;
            for (const auto &[k, v] : r.items())
                keys.push_back(k);
            EXPECT_EQ(keys, (std::vector<std::string>{"consent_type", "policy_version", "granted"}));
        }
    }
}

TEST(OnboardingState, CreationFailuresAreToldApartByKind)
{
    using F = CreationFailure;
    using K = ApiException::Kind;
    // Wraps an ApiException with a kind, an optional HTTP status and a message in an
    // exception_ptr, the form the classifier receives.
    const auto api = [](K kind, std::optional<int> status, const char *text = "failed") {
        return std::make_exception_ptr(ApiException(kind, status, {}, QString::fromUtf8(text)));
    };
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool ready;
        F expected;
    };
    // For API errors the kind decides the result: connection errors and connect time-outs are
    // unreachable, while receive time-outs and any service response are registration failures,
    // whatever the message says. For other exceptions the classifier also reads the text (a socket
    // mention, a not-initialised mention). An unknown thrown type falls back to accountCreation.
    const std::vector<Case> cases = {
        {"no connection", api(K::ConnectionError, std::nullopt), true, F::unreachable},
        {"connect time-out", api(K::ConnectTimeout, std::nullopt), true, F::unreachable},
        {"refused by the service", api(K::BadResponse, 500), true, F::registration},
        // A service answer that happens to mention a connection is still a refusal.
        {"refusal naming a connection", api(K::BadResponse, 503, "Connection pool exhausted"), true, F::registration},
        {"receive time-out", api(K::ReceiveTimeout, std::nullopt), true, F::registration},
        {"malformed answer", std::make_exception_ptr(FormatError(QStringLiteral("bad json"))), true, F::registration},
        {"native refusal", std::make_exception_ptr(VeltoCryptoError(VeltoCryptoError::badInput)), true,
         F::registration},
        {"a platform failure naming a socket", std::make_exception_ptr(std::runtime_error("SocketException: reset")),
         true, F::unreachable},
        {"binding not initialised", std::make_exception_ptr(NativeNotInitializedError()), true, F::nativeModule},
        {"not-initialised text", std::make_exception_ptr(StateError(QStringLiteral("x has not been initialized"))),
         true, F::nativeModule},
        {"program error while the binding is down", std::make_exception_ptr(StateError(QStringLiteral("no key"))),
         false, F::nativeModule},
        {"program error", std::make_exception_ptr(StateError(QStringLiteral("no key"))), true, F::accountCreation},
        {"logic error", std::make_exception_ptr(std::out_of_range("index")), true, F::accountCreation},
        {"not a standard exception", std::make_exception_ptr(42), true, F::accountCreation},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument tells whether the native binding is ready. With false, even a plain
        // StateError is classed as nativeModule.
        EXPECT_EQ(classifyCreationFailure(c.error, c.ready), c.expected);
    }
    // Pins the message text for one Korean case and one English case.
    EXPECT_EQ(creationFailureMessage(F::unreachable, true),
              s("서버에 연결할 수 없습니다. 인터넷 연결을 확인해 주세요."));
    EXPECT_EQ(creationFailureMessage(F::accountCreation, false), s("Account creation failed. Please try again."));
}

TEST(OnboardingState, TheStepGuardNeverLetsTheUserPastTheStep)
{
    // Builds a redirect input for a first launch with a session at the given step. A nullopt from
    // redirect means the location is allowed and is reported as "stays".
    const auto at = [](OnboardingStep step, const char *location) {
        RedirectInput in;
        in.location = QString::fromUtf8(location);
        in.firstLaunch = AsyncValue<bool>::data(true);
        in.hasSession = AsyncValue<bool>::data(true);
        in.onboardingStep = int(step);
        return redirect(in).value_or(QStringLiteral("stays"));
    };
    const OnboardingStep recovery = OnboardingStep::recoverySetup;
    // At recoverySetup, later wizard routes are sent back to the recovery route. Earlier steps,
    // restore, verify and welcome are allowed.
    EXPECT_EQ(at(recovery, "/onboarding/profile"), s("/onboarding/recovery"));
    EXPECT_EQ(at(recovery, "/onboarding/first-contact"), s("/onboarding/recovery"));
    for (const char *allowed : {"/onboarding/consent", "/onboarding/passkey", "/onboarding/recovery",
                                "/onboarding/restore", "/onboarding/verify", "/onboarding/welcome"})
        EXPECT_EQ(at(recovery, allowed), s("stays")) << allowed;
    // At welcome even the consent route lies ahead, so it redirects to welcome. At legalConsent a
    // later wizard route goes back to consent.
    EXPECT_EQ(at(OnboardingStep::welcome, "/onboarding/consent"), s("/onboarding/welcome"));
    EXPECT_EQ(at(OnboardingStep::legalConsent, "/onboarding/profile"), s("/onboarding/consent"));
    // A route outside onboarding goes to welcome, not to the current step's route.
    EXPECT_EQ(at(OnboardingStep::legalConsent, "/messages"), s("/onboarding/welcome"));
}
