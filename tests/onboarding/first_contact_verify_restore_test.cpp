// The first-contact step, the identity-verification entry and the restore screen.
#include "onboarding/ui/first_contact_screen.h"
#include "onboarding/ui/identity_verify_screen.h"
#include "onboarding/ui/recovery_restore_screen.h"
#include "router/redirect.h"
#include "ui/widgets/velto_quiet_card.h"

#include "wizard_harness.h"
#include "utf8.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Runs the real redirect over this container's providers, so finishing onboarding moves the
// navigator on its own.
class FirstContactTest : public WizardTest {
protected:
    // The application's redirect over this container's providers.
    void useRedirect()
    {
        // Reading value() starts both loads, and runUntil waits for both so the redirect sees data
        // rather than a loading state.
        firstLaunchProvider(*container).value();
        sessionProvider(*container).value();
        ASSERT_TRUE(runUntil([&] {
            return !firstLaunchProvider(*container).value().isLoading() &&
                   !sessionProvider(*container).value().isLoading();
        }));
        // The input is rebuilt from current values on each navigation. A missing first-launch
        // value counts as true, and hasSession is whether the session value holds a session.
        nav->setRedirect([this](const QString &location) {
            RedirectInput in;
            in.location = location;
            in.firstLaunch = AsyncValue<bool>::data(firstLaunchProvider(*container).value().value.value_or(true));
            in.hasSession =
                AsyncValue<bool>::data(sessionProvider(*container).value().value.value_or(std::nullopt).has_value());
            in.onboardingStep = int(onboarding().state().step);
            return redirect(in);
        });
        // When the first-launch value changes, the navigator refreshes, which runs the redirect
        // again.
        QObject::connect(&firstLaunchProvider(*container), &ChangeNotifier::changed, nav.get(),
                         [this] { nav->refresh(); });
    }

    // Confirming or deferring the phrase decides whether the reminder banner shows on the step.
    FirstContactScreen *openStep(bool deferred)
    {
        registerAccount();
        deferred ? onboarding().deferRecovery() : onboarding().recoveryConfirmed();
        onboarding().proceedFromProfile();
        useRedirect();
        open(QStringLiteral("/onboarding/first-contact"));
        return screen<FirstContactScreen>();
    }
};

class RestoreTest : public WizardTest {};

} // namespace

// Each way out completes onboarding before it navigates. Scan, search and invite go to /people and
// "add later" goes to /messages, with the flag stored, first launch false and the state completed.
TEST_F(FirstContactTest, EveryWayOutCompletesOnboardingFirst)
{
    struct Case {
        const char *name;
        std::function<QPushButton *(FirstContactScreen *)> button;
        const char *target;
    };
    const std::vector<Case> cases = {
        {"scan", [](auto *f) { return f->scanButton(); }, "/people"},
        {"search", [](auto *f) { return f->searchButton(); }, "/people"},
        {"invite", [](auto *f) { return f->inviteButton(); }, "/people"},
        {"add later", [](auto *f) { return f->laterButton(); }, "/messages"},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            // Back to a first launch at the last step.
            preferences->remove(kOnboardingCompleteKey);
            // Between cases the flag is removed, the pending load is awaited and then reloaded,
            // and the step is reopened. This puts the app back at its last onboarding step.
            runTask(firstLaunchProvider(*container).future());
            firstLaunchProvider(*container).reload();
            nav->go(QStringLiteral("/onboarding/first-contact"));
        }
        // Only the first case goes through openStep; later cases reuse the screen reached by go().
        FirstContactScreen *step = first ? openStep(false) : screen<FirstContactScreen>();
        first = false;
        ASSERT_NE(step, nullptr);
        EXPECT_TRUE(step->seal()->isBreathing());
        EXPECT_FALSE(step->banner()->isVisible());
        c.button(step)->click();
        ASSERT_TRUE(runUntil([&] { return location() == QString::fromUtf8(c.target); }));
        EXPECT_EQ(preferences->getBool(kOnboardingCompleteKey), true);
        EXPECT_EQ(firstLaunchProvider(*container).value().value, false);
        EXPECT_TRUE(onboarding().state().isCompleted);
    }
}

TEST_F(FirstContactTest, VerificationAndTheReminderLeaveOnboardingOpen)
{
    // Deferring the recovery phrase makes the reminder banner visible on the step.
    FirstContactScreen *step = openStep(true);
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->banner()->isVisible());
    EXPECT_EQ(step->scanButton()->accessibleName(), s("QR 스캔, 가장 빠른 방법"));

    // The verification card pushes the entry; "나중에 하기" comes back to this step.
    QTest::keyClick(step->verifyCard(), Qt::Key_Return);
    // The card pushes the verification entry in onboarding mode. Its "나중에 하기" pops back to the
    // same step instance without storing the completion flag.
    auto *verify = screen<IdentityVerifyScreen>();
    ASSERT_NE(verify, nullptr);
    EXPECT_EQ(location(), QStringLiteral("/onboarding/verify"));
    EXPECT_TRUE(verify->isOnboarding());
    EXPECT_EQ(verify->closeButton()->text(), s("나중에 하기"));
    verify->closeButton()->click();
    EXPECT_EQ(screen<FirstContactScreen>(), step);
    EXPECT_FALSE(preferences->contains(kOnboardingCompleteKey));

    // The reminder reopens the phrase without completing onboarding.
    QTest::mouseClick(step->banner(), Qt::LeftButton);
    // The banner reopens the recovery phrase while the deferral and the unfinished onboarding are
    // both kept.
    EXPECT_EQ(location(), QStringLiteral("/onboarding/recovery"));
    EXPECT_FALSE(preferences->contains(kOnboardingCompleteKey));
    EXPECT_TRUE(onboarding().state().recoveryDeferred);
}

TEST_F(FirstContactTest, TheSealBreathesBetweenTheThemesScales)
{
    BreathingSeal seal;
    seal.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seal));
    EXPECT_TRUE(seal.isBreathing());
    EXPECT_DOUBLE_EQ(seal.minScale(), veltoEmotion().sealBreathMin);
    EXPECT_DOUBLE_EQ(seal.maxScale(), veltoEmotion().sealBreathMax);
    // The starting values 10 and 0 lie outside any scale, so the first sample replaces both.
    qreal low = 10, high = 0;
    // The predicate always returns false, so runUntil runs for its whole span while sampling the
    // scale.
    runUntil(
        [&] {
            low = std::min(low, seal.scale());
            high = std::max(high, seal.scale());
            return false;
        },
        400);
    EXPECT_GE(low, seal.minScale());
    EXPECT_LE(high, seal.maxScale());
    EXPECT_GT(high, low); // it moves
    seal.hide();
    // Hiding the seal stops its breathing.
    EXPECT_FALSE(seal.isBreathing());
}

// Only the word count is checked. Exactly twelve whitespace-separated words give gated, even words
// not on the list, and any other count gives invalid. The button stays enabled and no request is
// sent.
TEST_F(RestoreTest, OnlyTheFormIsCheckedAndTwelveWordsEndGated)
{
    open(QStringLiteral("/onboarding/restore"));
    auto *restore = screen<RecoveryRestoreScreen>();
    ASSERT_NE(restore, nullptr);
    struct Case {
        const char *name;
        const char *text;
        RestoreStatus expected;
    };
    const std::vector<Case> cases = {
        {"twelve words with mixed blanks",
         "  여명 가람\t솔바람\n파도   이슬 모닥불 지평선 나침반 물결 빛살 구름 바람\n ", RestoreStatus::gated},
        {"twelve words not on the list", "a b c d e f g h i j k l", RestoreStatus::gated},
        {"eleven", "a b c d e f g h i j k", RestoreStatus::invalid},
        {"thirteen", "a b c d e f g h i j k l m", RestoreStatus::invalid},
        {"empty", "   ", RestoreStatus::invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restore->phraseField()->setPlainText(QString::fromUtf8(c.text));
        // An edit returns the screen to the entry state and hides any notice shown by the previous
        // click.
        EXPECT_EQ(restore->status(), RestoreStatus::entry); // an edit hides any notice
        restore->restoreButton()->click();
        EXPECT_EQ(restore->status(), c.expected);
        EXPECT_EQ(restore->gatedNotice()->isVisible(), c.expected == RestoreStatus::gated);
        EXPECT_EQ(restore->invalidNotice()->isVisible(), c.expected == RestoreStatus::invalid);
        EXPECT_TRUE(restore->restoreButton()->isEnabled());
    }
    // Nothing was sent anywhere.
    EXPECT_TRUE(service.requests().isEmpty());
    // The ideographic space U+3000 also separates words, giving 2 here.
    EXPECT_EQ(restorePhraseWords(QStringLiteral(" a\u3000b ")).size(), 2); // any white space separates
}

TEST_F(RestoreTest, BackReturnsToThePreviousPageOrGoesToTheWelcomeStep)
{
    open(QStringLiteral("/onboarding/restore"));
    auto *restore = screen<RecoveryRestoreScreen>();
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->backButton()->accessibleName(), s("뒤로"));
    // With nothing beneath: the welcome step.
    restore->backButton()->click();
    // With nothing beneath the restore screen, back goes to the welcome step.
    EXPECT_EQ(location(), QStringLiteral("/onboarding/welcome"));

    // Pushed over the welcome step: back pops to it.
    nav->push(QStringLiteral("/onboarding/restore"));
    // When restore was pushed over the welcome step, back pops to it and leaves nothing further to
    // pop.
    restore = screen<RecoveryRestoreScreen>();
    ASSERT_NE(restore, nullptr);
    restore->backButton()->click();
    EXPECT_EQ(location(), QStringLiteral("/onboarding/welcome"));
    EXPECT_FALSE(nav->canPop());
}

TEST_F(RestoreTest, TheVerificationEntryFromTheProfileClosesWithClose)
{
    registerAccount();
    open(QStringLiteral("/profile"));
    nav->push(QStringLiteral("/profile/verify"));
    // Opened from the profile, the entry uses "닫기" and pops back to /profile. The adult switch
    // toggles only on screen, and no verify POST is sent.
    auto *verify = screen<IdentityVerifyScreen>();
    ASSERT_NE(verify, nullptr);
    EXPECT_FALSE(verify->isOnboarding());
    EXPECT_EQ(verify->closeButton()->text(), s("닫기"));
    EXPECT_FALSE(verify->adultSwitch()->isChecked());
    verify->adultSwitch()->click();
    EXPECT_TRUE(verify->adultSwitch()->isChecked());
    verify->closeButton()->click();
    EXPECT_EQ(location(), QStringLiteral("/profile"));
    EXPECT_TRUE(service.requestsTo("POST", QStringLiteral("/v1/accounts/me/verify")).isEmpty());

    // As the only page of its stack the button does nothing; the switch starts off again.
    open(QStringLiteral("/onboarding/verify"));
    // Opened as the only page, close has nothing to pop and the same screen stays. This new
    // instance starts with the switch off.
    verify = screen<IdentityVerifyScreen>();
    ASSERT_NE(verify, nullptr);
    EXPECT_FALSE(verify->adultSwitch()->isChecked());
    verify->closeButton()->click();
    EXPECT_EQ(screen<IdentityVerifyScreen>(), verify);
}
