// The account-creation step with the real native library over the fake service:
// the local unlock double, what is stored and sent, and every failure path.
#include "crypto/bridge/core_lib.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/recovery_phrase.h"
#include "core/rest_service.h"
#include "onboarding/ui/passkey_create_screen.h"
#include "onboarding/ui/recovery_setup_screen.h"
#include "ui/theme/motion_settings.h"

#include "wizard_harness.h"
#include "utf8.h"

#include <QLabel>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Drives the passkey-creation step on top of WizardTest. openStep grants the consents, advances
// the notifier to passkeyCreate and opens the route. Each test then presses create and waits
// either for the flow to stop (waitForFlow) or for navigation to the recovery route. It inspects
// the fake service, the scripted authenticator, the credential store, the preferences and the
// reporter to check what was created, stored, sent and reported. Faults come from failNext,
// delayNext or container overrides. The last test checks the endowment overlay's timing and
// offsets on a bare window.
class PasskeyCreateTest : public WizardTest {
protected:
    void TearDown() override
    {
        // openStep turns animations off. They are turned back on here so later tests get normal
        // motion and overlay timing.
        setAnimationsDisabled(false);
        WizardTest::TearDown();
    }

    PasskeyCreateScreen *openStep(bool marketing = false)
    {
        // Reduced motion keeps the overlay short (350 ms and the 400 ms pause).
        setAnimationsDisabled(true);
        // Terms and privacy must be granted before proceedFromConsent. The marketing flag decides
        // whether a fourth consent record is sent.
        onboarding().setConsentTerms(true);
        onboarding().setConsentPrivacy(true);
        onboarding().setConsentMarketing(marketing);
        // Putting the notifier at passkeyCreate first lets the redirect guard allow the passkey
        // route opened next.
        onboarding().proceedFromConsent();
        open(QStringLiteral("/onboarding/passkey"));
        return screen<PasskeyCreateScreen>();
    }

    FakeAccounts &accounts() { return service.state<FakeAccounts>(); }

    // Waits until the flow started by a press has ended.
    static void waitForFlow(PasskeyCreateScreen *screen)
    {
        // The QPointer becomes null if the screen is deleted. The wait therefore also ends when
        // navigation destroys the step, and that case then fails the next assertion.
        QPointer<PasskeyCreateScreen> guard(screen);
        ASSERT_TRUE(runUntil([&] { return !guard || !guard->isRunning(); }, 10000));
        ASSERT_FALSE(guard.isNull()) << "the step went away";
    }

    // An absent error reads as an empty string, so a comparison with the expected message fails
    // cleanly.
    QString errorText() const { return onboarding_const().state().error.value_or(QString()); }
    const OnboardingNotifier &onboarding_const() const { return onboardingProvider(*container); }
};

} // namespace

TEST_F(PasskeyCreateTest, CreatesTheAccountKeyPhraseConsentsAndBundlesThenShowsTheRecoveryStep)
{
    PasskeyCreateScreen *step = openStep(true);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->createButton()->text(), s("열쇠 만들기"));
    EXPECT_FALSE(step->errorLabel()->isVisible());

    step->createButton()->click();
    // The overlay announces the key, then the step moves on.
    ASSERT_TRUE(runUntil([&] { return view->findChild<EndowmentOverlay *>() != nullptr; }, 10000));
    // By the time the overlay exists, the seal is no longer loading.
    EXPECT_TRUE(step->seal()->isLoading() == false);
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/recovery"); }, 10000));
    // Exactly one unlock prompt was shown, with this reason text.
    EXPECT_EQ(authenticator->reasons, QStringList{s("계정을 보호하기 위해 본인 확인이 필요합니다.")});

    const OnboardingState &state = onboarding().state();
    EXPECT_EQ(state.step, OnboardingStep::recoverySetup);
    EXPECT_FALSE(state.isLoading);
    ASSERT_TRUE(state.keypair.has_value());
    ASSERT_TRUE(state.recoveryPhrase.has_value());
    // The phrase has 12 words and each one comes from the recovery word list.
    ASSERT_EQ(state.recoveryPhrase->size(), 12);
    for (const QString &w : *state.recoveryPhrase)
        EXPECT_TRUE(recoveryWordList().contains(w));

    // The service holds the account with its consents and the first 20 bundles.
    ASSERT_EQ(accounts().accounts.size(), 1u);
    const FakeAccount &account = accounts().accounts.front();
    ASSERT_EQ(account.consents.size(), 1);
    // Marketing was granted, so the single consent request carries four records together with the
    // ko locale.
    EXPECT_EQ(account.consents[0]["consents"].size(), 4u);
    EXPECT_EQ(account.consents[0]["locale"], "ko");
    // The account's only device uploaded 20 one-time prekeys.
    const auto &devices = service.state<FakePreKeys>().byAccount.value(account.accountId);
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].oneTimePreKeys.size(), 20u);

    // Stored: the identity secret, the login and the life space's end-to-end state;
    // the words nowhere, neither there nor in the preferences.
    const QStringList stored = {QStringLiteral("velto.identity.secret.v1"), QStringLiteral("velto.auth.session.v1"),
                                e2eIdentityKey(QStringLiteral("life")), e2eStateKey(QStringLiteral("life")),
                                e2eRegistrationIdKey(QStringLiteral("life"))};
    // Each of these credential keys must hold a value that contains none of the phrase words.
    for (const QString &key : stored) {
        const std::optional<QString> value = credentials->peek(key);
        ASSERT_TRUE(value.has_value()) << key.toStdString();
        for (const QString &w : *state.recoveryPhrase)
            EXPECT_FALSE(value->contains(w)) << key.toStdString();
    }
    // A preference that is neither a string nor a string list adds empty text, so only text values
    // are searched for the words.
    for (const QString &key : preferences->keys()) {
        const QString text = preferences->getString(key).value_or(QString()) +
                             preferences->getStringList(key).value_or(QStringList()).join(u' ');
        for (const QString &w : *state.recoveryPhrase)
            EXPECT_FALSE(text.contains(w)) << key.toStdString();
    }
    EXPECT_TRUE(runTask(sessionProvider(*container).future()).has_value());
    EXPECT_NE(screen<RecoverySetupScreen>(), nullptr);
    // Nothing was reported. On failure the reported tags are printed.
    EXPECT_TRUE(reporter->entries.isEmpty()) << reporter->tags().join(u',').toStdString();
}

TEST_F(PasskeyCreateTest, ARefusedUnlockCreatesNothingAndTheFallbackRunsTheSameFlow)
{
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    // A No answer and a thrown exception behave the same way. Both show the error and the fallback
    // link, create no account and send no challenge request, so the unlock happens before any
    // network call.
    for (auto answer : {ScriptedAuthenticator::Answer::No, ScriptedAuthenticator::Answer::Throw}) {
        authenticator->answer = answer;
        step->createButton()->click();
        waitForFlow(step);
        EXPECT_EQ(errorText(), s("본인 확인에 실패했습니다. 다시 시도해 주세요."));
        EXPECT_TRUE(step->errorLabel()->isVisible());
        EXPECT_TRUE(step->fallbackButton()->isVisible());
        EXPECT_TRUE(accounts().accounts.empty());
        EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/auth/challenge")), 0);
    }
    // The link below the error: the same flow, this time confirmed.
    authenticator->answer = ScriptedAuthenticator::Answer::Yes;
    step->fallbackButton()->click();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/recovery"); }, 10000));
    // Three prompts in all: the two refused presses and the fallback press.
    EXPECT_EQ(authenticator->prompts, 3);
    EXPECT_EQ(accounts().accounts.size(), 1u);
    // A new attempt does not clear the previous error; consent changes do.
    EXPECT_TRUE(onboarding().state().error.has_value());
}

TEST_F(PasskeyCreateTest, RefusalsOfTheRegistrationShowTheirMessageAndAreReported)
{
    struct Case {
        const char *name;
        std::function<void()> fault;
    };
    // A 500 on account creation, a 429 on the challenge and a 201 whose body does not parse must
    // all end with the registration message.
    const std::vector<Case> cases = {
        {"the service refuses", [&] { service.failNext("POST", QStringLiteral("/v1/accounts"), 500); }},
        {"the challenge is refused", [&] { service.failNext("POST", QStringLiteral("/v1/auth/challenge"), 429); }},
        {"the answer does not parse",
         [&] { service.failNext("POST", QStringLiteral("/v1/accounts"), 201, QByteArray("{\"account_id\": 5}")); }},
    };
    // One screen serves all cases, so each attempt must leave it at passkeyCreate, not loading and
    // ready for another press.
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case so the tag check sees only this attempt's report.
        reporter->entries.clear();
        c.fault();
        step->createButton()->click();
        waitForFlow(step);
        EXPECT_EQ(errorText(), s("등록에 실패했습니다. 다시 시도해 주세요."));
        EXPECT_FALSE(onboarding().state().isLoading);
        EXPECT_EQ(onboarding().state().step, OnboardingStep::passkeyCreate);
        EXPECT_EQ(reporter->tags(), QStringList{PasskeyCreateScreen::kRegisterTag});
        // A failed registration stores no login.
        EXPECT_FALSE(credentials->peek(QStringLiteral("velto.auth.session.v1")).has_value());
        EXPECT_EQ(location(), QStringLiteral("/onboarding/passkey"));
    }
}

TEST_F(PasskeyCreateTest, AnUnreachableServiceIsToldApartFromARefusal)
{
    // Nothing listens on this port: the connection itself fails.
    RestOptions dead = standardRestOptions(QStringLiteral("http://127.0.0.1:1/v1"));
    // Overriding the API client in the container makes the step talk to this dead endpoint.
    container->override(apiClientProviderKey, std::make_shared<VeltoApiClient>(dead));
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    step->createButton()->click();
    waitForFlow(step);
    EXPECT_EQ(errorText(), s("서버에 연결할 수 없습니다. 인터넷 연결을 확인해 주세요."));
    EXPECT_EQ(reporter->tags(), QStringList{PasskeyCreateScreen::kRegisterTag});
    // The identity secret made before the failure stays until a new attempt replaces it.
    EXPECT_TRUE(credentials->peek(QStringLiteral("velto.identity.secret.v1")).has_value());
}

TEST_F(PasskeyCreateTest, FailedConsentsOrBundlesAreReportedAndTheAccountGoesOn)
{
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    service.failNext("POST", QStringLiteral("/v1/accounts/me/consents"), 500);
    service.failNext("POST", QStringLiteral("/v1/prekeys"), 503);
    step->createButton()->click();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/recovery"); }, 10000));
    // Both failures are reported under their own tags in this order. The account still exists and
    // the step moves on without an error.
    EXPECT_EQ(reporter->tags(), (QStringList{PasskeyCreateScreen::kConsentsTag, PasskeyCreateScreen::kPrekeyTag}));
    EXPECT_EQ(onboarding().state().step, OnboardingStep::recoverySetup);
    EXPECT_FALSE(onboarding().state().error.has_value());
    EXPECT_EQ(accounts().accounts.size(), 1u);
}

TEST_F(PasskeyCreateTest, AStepThatWentGetsNoOverlayAndNoNavigationButTheStateMovesOn)
{
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    // The account request is held for 300 ms so the user can leave while the flow is still
    // running.
    service.delayNext("POST", QStringLiteral("/v1/accounts"), 300);
    QPointer<PasskeyCreateScreen> guard(step);
    step->createButton()->click();
    step->createButton()->click(); // one flow at a time
    // One challenge request shows the flow is past the unlock before the step is left.
    ASSERT_TRUE(runUntil([&] { return service.countTo("POST", QStringLiteral("/v1/auth/challenge")) == 1; }));
    nav->go(QStringLiteral("/onboarding/welcome"));
    ASSERT_TRUE(runUntil([&] { return guard.isNull(); }));
    // The flow outlives its screen and still updates the notifier. spin then gives a late overlay
    // or navigation a chance to show up before the checks.
    ASSERT_TRUE(runUntil([&] { return onboarding().state().step == OnboardingStep::recoverySetup; }, 10000));
    spin(100);
    EXPECT_EQ(view->findChild<EndowmentOverlay *>(), nullptr);
    EXPECT_EQ(location(), QStringLiteral("/onboarding/welcome"));
    // One prompt shows that the second click did not start a second flow.
    EXPECT_EQ(authenticator->prompts, 1);
    EXPECT_EQ(accounts().accounts.size(), 1u);
    EXPECT_EQ(onboarding().state().recoveryPhrase->size(), 12);
}

TEST_F(PasskeyCreateTest, AnUnloadableNativeLibraryIsTriedOnceMoreThenExplained)
{
    CoreLib::Options options;
    // The loader coroutine throws every time, so each attempt to load the library fails.
    options.loader = [](QStringList) -> QCoro::Task<CoreLib::LoadedLibrary> {
        throw StateError(QStringLiteral("libvelto_crypto_ffi: cannot open shared object file"));
        co_return CoreLib::LoadedLibrary{};
    };
    CoreLib broken(options);
    // The no-op deleter stops the shared_ptr from deleting broken, which lives on the stack for
    // the whole test.
    container->override(coreLibProviderKey, std::shared_ptr<CoreLib>(&broken, [](CoreLib *) {}));
    PasskeyCreateScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    step->createButton()->click();
    waitForFlow(step);
    EXPECT_EQ(errorText(), s("암호화 모듈을 불러오지 못했습니다. 앱을 업데이트했는지 확인하고 다시 시도해 주세요."));
    // The failure is reported once under the re-initialisation tag, and no account is created.
    EXPECT_EQ(reporter->tags(), QStringList{PasskeyCreateScreen::kFfiReinitTag});
    EXPECT_TRUE(accounts().accounts.empty());
}

TEST(EndowmentOverlay, TheSealsJoinThenTheCaptionAppears)
{
    QWidget window;
    window.resize(400, 600);
    window.show();
    for (bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        // The overlay is parented to the window and removes itself once finished, which the final
        // wait detects.
        auto *overlay = new EndowmentOverlay(&window, reduced);
        // Full motion runs 1200 ms with the seals starting at offsets -48 and 48. Reduced motion
        // runs 350 ms with both offsets already at zero.
        EXPECT_EQ(overlay->durationMs(), reduced ? 350 : 1200);
        EXPECT_EQ(overlay->geometry(), window.rect());
        const qreal firstLeft = overlay->leftOffset();
        EXPECT_EQ(firstLeft, reduced ? 0.0 : -48.0);
        EXPECT_EQ(overlay->rightOffset(), reduced ? 0.0 : 48.0);
        QPointer<EndowmentOverlay> guard(overlay);
        // A tap does not close it.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(guard.isNull());
        ASSERT_TRUE(runUntil([&] { return guard && guard->progress() >= 1.0; }, 3000));
        EXPECT_EQ(overlay->leftOffset(), 0.0);
        EXPECT_EQ(overlay->captionOpacity(), 1.0);
        // At full progress the seals have met and the caption is fully opaque. The shimmer ends at
        // 1, or stays 0 under reduced motion.
        EXPECT_EQ(overlay->shimmer(), reduced ? 0.0 : 1.0);
        ASSERT_TRUE(runUntil([&] { return guard.isNull(); }, 2000));
    }
}
