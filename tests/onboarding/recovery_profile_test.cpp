// The recovery phrase step (word grid, copy, QR, the three-word check, the
// postponement sheet) and the profile step (the body sent, a taken ID, the photo).
#include "core/velto_api_client.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "onboarding/ui/profile_setup_screen.h"
#include "onboarding/ui/recovery_setup_screen.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include "qr_decode.h"
#include "wizard_harness.h"
#include "utf8.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

using namespace velto;
using namespace velto::test;

namespace {

// Covers the recovery-phrase step and the profile step on top of WizardTest. RecoveryStepTest
// registers an account and builds a real key and phrase through the native keypair service, then
// opens the recovery route; the tests check the word grid, the clipboard, the QR, the three-word
// check and the postponement sheet. ProfileStepTest optionally registers an account, confirms
// recovery so the guard allows the profile route, and submits through whichever button is visible,
// waiting on submissionFinished. Its tests compare the PATCH bodies the fake service received, and
// check the taken-ID handling, the no-login path and the photo picker.
class RecoveryStepTest : public WizardTest {
protected:
    // The state account creation leaves: a native key, its phrase, the step.
    RecoverySetupScreen *openStep()
    {
        // registerAccount gives the service an account and a login. The key and phrase then come
        // from the native keypair service, so the screen sees the same state account creation
        // would leave.
        registerAccount();
        const auto keypairs = ffiKeypairServiceProvider(*container);
        words = runTask(keypairs->generateRecoveryPhrase());
        onboarding().keypairCreated(*runTask(keypairs->loadKeypair()));
        onboarding().setRecoveryPhrase(words);
        open(QStringLiteral("/onboarding/recovery"));
        return screen<RecoverySetupScreen>();
    }

    void type(RecoverySetupScreen *step, const QStringList &three)
    {
        // value(i) returns an empty string past the end of the list, so a shorter list leaves the
        // remaining fields empty.
        for (int i = 0; i < 3; ++i)
            step->wordField(i)->setText(three.value(i));
    }

    QStringList words;
};

class ProfileStepTest : public WizardTest {
protected:
    ProfileSetupScreen *openStep(bool withSession = true)
    {
        // Skipping registration leaves no login, which the no-login test relies on.
        if (withSession)
            session = registerAccount();
        // Moves the notifier to profileSetup so the redirect guard lets the profile route open.
        onboarding().recoveryConfirmed();
        open(QStringLiteral("/onboarding/profile"));
        return screen<ProfileSetupScreen>();
    }

    // Presses the visible button and waits for the submission to end.
    void submit(ProfileSetupScreen *step)
    {
        // Done is shown when there is input and skip otherwise. The visible one is pressed.
        QPushButton *button = step->hasInput() ? step->doneButton() : step->skipButton();
        ASSERT_TRUE(button->isVisible());
        QSignalSpy done(step, &ProfileSetupScreen::submissionFinished);
        button->click();
        // The signal may already have fired during click, and a count of one skips the wait.
        ASSERT_TRUE(done.count() == 1 || done.wait(5000));
    }

    std::optional<AuthSession> session;
};

} // namespace

TEST_F(RecoveryStepTest, ShowsTheWordsAndTheQrAndTheClipboardHoldTheSameText)
{
    RecoverySetupScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(words.size(), 12);
    EXPECT_EQ(step->shownWords(), words);
    const QString joined = words.join(u' ');
    // The joined text has single spaces and no trailing blank. The clipboard text and the decoded
    // QR payload must both equal it.
    EXPECT_FALSE(joined.endsWith(u' '));
    // The grid names each word with its position for assistive technology.
    const auto cells = step->wordGrid()->findChildren<QLabel *>(QStringLiteral("recoveryWordCell"));
    ASSERT_EQ(cells.size(), 12);
    // Each cell's accessible name is its 1-based position, a dot and a space, then the word.
    EXPECT_EQ(cells[0]->accessibleName(), QStringLiteral("1. ") + words[0]);

    step->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), joined);
    // Besides the text, the clipboard carries this password-manager hint with the value secret.
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
              QByteArray("secret"));
    VeltoToast *toast = VeltoToast::current(step);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->text(), s("복사됨"));
    EXPECT_EQ(toast->duration(), std::chrono::milliseconds(1000));

    EXPECT_FALSE(step->qrView()->isVisible());
    step->qrButton()->click();
    EXPECT_TRUE(step->isQrShown());
    EXPECT_EQ(step->qrButton()->text(), s("QR 숨기기"));
    QrCodeView *qr = step->qrView();
    ASSERT_TRUE(qr->isVisible());
    // The QR is 220 px square with level L error correction and a 10 px margin. It decodes back to
    // the joined text as UTF-8.
    EXPECT_EQ(qr->size(), QSize(220, 220));
    EXPECT_EQ(qr->style().level, QrErrorLevel::L);
    EXPECT_EQ(qr->style().marginPx, 10);
    EXPECT_EQ(decodeQr(qr->render(220)), joined.toUtf8());
    step->qrButton()->click();
    EXPECT_FALSE(qr->isVisible());
}

TEST_F(RecoveryStepTest, VerifyNeedsTheSavedBoxAndOnlyTheFirstThreeWordsPass)
{
    // Held guarded: a step that leaves the navigation fails the test instead of
    // being used after it is gone.
    const QPointer<RecoverySetupScreen> step = openStep();
    ASSERT_NE(step, nullptr);
    // Verify stays disabled until the saved row is checked. Clicking the row or its checkbox
    // toggles it.
    EXPECT_FALSE(step->verifyButton()->isEnabled());
    QTest::mouseClick(step->savedRow(), Qt::LeftButton);
    EXPECT_TRUE(step->isSaved());
    EXPECT_TRUE(step->verifyButton()->isEnabled());
    step->savedRow()->checkBox()->click();
    EXPECT_FALSE(step->verifyButton()->isEnabled());
    step->savedRow()->checkBox()->click();
    step->verifyButton()->click();
    // Verifying hides the verify button and shows three fields with ordinal placeholders.
    EXPECT_TRUE(step->isVerifying());
    EXPECT_FALSE(step->verifyButton()->isVisible());
    EXPECT_EQ(step->wordField(1)->placeholderText(), s("2번째"));

    struct Case {
        const char *name;
        QStringList typed;
    };
    // The phrase is random and may repeat a word (one in 256 for two given
    // places): a swap or a later word that equals the word it replaces would be the
    // right answer and move on. Each entry below is wrong for this phrase.
    const QStringList firstThree = words.mid(0, 3);
    // Wrong entries are built from the actual phrase: the first reordering that differs from the
    // right answer, an empty third field, and the first later word that differs from the third.
    std::vector<Case> refused;
    for (const QStringList &order :
         {QStringList{words[1], words[0], words[2]}, QStringList{words[0], words[2], words[1]},
          QStringList{words[2], words[1], words[0]}}) {
        if (order != firstThree) {
            refused.push_back({"another order", order});
            break;
        }
    }
    refused.push_back({"a field left empty", {words[0], words[1], QString()}});
    for (int i = 3; i < words.size(); ++i) {
        if (words[i] != words[2]) {
            refused.push_back({"a later word instead of the third", {words[0], words[1], words[i]}});
            break;
        }
    }
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        type(step, c.typed);
        step->confirmButton()->click();
        // The wait ends when a toast appears or the step is deleted. The next assertion fails in
        // the second case.
        ASSERT_TRUE(runUntil([&] { return !step || VeltoToast::current(step) != nullptr; }));
        ASSERT_TRUE(step) << "a wrong entry moved on";
        EXPECT_EQ(VeltoToast::current(step)->text(), s("구절이 맞지 않습니다. 다시 확인해 주세요."));
        // Dismissed so the next case waits for a fresh toast.
        VeltoToast::current(step)->dismiss();
        EXPECT_EQ(step->wordField(0)->text(), c.typed[0]); // the fields keep their texts
        EXPECT_EQ(location(), QStringLiteral("/onboarding/recovery"));
    }
    // Surrounding blanks are not part of a word.
    type(step, {QStringLiteral("  ") + words[0], words[1] + QStringLiteral("\t"), QStringLiteral(" ") + words[2]});
    // Defer, confirm, defer leaves recoveryDeferred true, so the screen's own confirmation is seen
    // to clear it. The padded words typed above must still match once trimmed.
    onboarding().deferRecovery(); // a postponement earlier: confirming clears it
    onboarding().recoveryConfirmed();
    onboarding().deferRecovery();
    step->confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/profile"); }));
    EXPECT_EQ(onboarding().state().step, OnboardingStep::profileSetup);
    EXPECT_FALSE(onboarding().state().recoveryDeferred);
}

TEST_F(RecoveryStepTest, PostponingAsksFirstAndOnlyLaterAnywayMovesOn)
{
    RecoverySetupScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    // Dismissing the sheet or choosing save now keeps the step and leaves recoveryDeferred false.
    // Only later anyway, further down, postpones and moves on.
    for (const char *way : {"dismissed", "save now"}) {
        SCOPED_TRACE(way);
        step->laterButton()->click();
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(step);
        ASSERT_NE(sheet, nullptr);
        if (QByteArray(way) == "dismissed")
            sheet->dismiss();
        else
            sheet->findChild<QPushButton *>(QStringLiteral("deferSaveNow"))->click();
        // Gives any navigation a chance to happen before checking the location.
        spin(20);
        EXPECT_EQ(location(), QStringLiteral("/onboarding/recovery"));
        EXPECT_FALSE(onboarding().state().recoveryDeferred);
    }
    step->laterButton()->click();
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(step);
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton *>(QStringLiteral("deferLaterAnyway"))->click();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/profile"); }));
    EXPECT_TRUE(onboarding().state().recoveryDeferred);
    EXPECT_EQ(onboarding().state().step, OnboardingStep::profileSetup);
}

TEST_F(ProfileStepTest, SendsTheTrimmedLowerCaseIdAndTheEncodedNickname)
{
    struct Case {
        const char *name;
        QString nickname, id;
        std::optional<std::string> body; // none: no request at all
    };
    // Fields are trimmed. The ID is lowercased and sent as username, and the nickname goes through
    // encodeDisplayName as display_name. Blank fields are left out, and when both are blank skip
    // is shown and nothing is sent.
    const std::vector<Case> cases = {
        {"both blank: skip", QStringLiteral("   "), QStringLiteral(" "), std::nullopt},
        {"the ID only", QString(), QStringLiteral("  Alice_01 "), R"({"username":"alice_01"})"},
        {"a Korean nickname only", s(" 하늘 "), QString(),
         R"({"display_name":")" + encodeDisplayName(s("하늘")).toStdString() + R"("})"},
        {"both", QStringLiteral("Sky"), QStringLiteral("SKY-9"), R"({"username":"sky-9","display_name":"U2t5"})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        // Only the first case registers. Later cases reuse that session, so the last case's values
        // end up on the single account checked below.
        ProfileSetupScreen *step = openStep(!session.has_value());
        ASSERT_NE(step, nullptr);
        step->nicknameField()->setText(c.nickname);
        step->idField()->setText(c.id);
        EXPECT_EQ(step->skipButton()->isVisible(), !c.body.has_value());
        submit(step);
        const auto sent = service.requestsTo("PATCH", QStringLiteral("/v1/accounts/me"));
        if (c.body) {
            ASSERT_EQ(sent.size(), 1);
            EXPECT_EQ(sent[0].body.toStdString(), *c.body);
        } else {
            EXPECT_TRUE(sent.isEmpty());
        }
        EXPECT_EQ(location(), QStringLiteral("/onboarding/first-contact"));
        EXPECT_EQ(onboarding().state().step, OnboardingStep::firstContact);
        // The notifier keeps the trimmed nickname, or none when it is blank.
        EXPECT_EQ(onboarding().state().nickname,
                  c.nickname.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(c.nickname.trimmed()));
    }
    // The last case, both, set the username and the display name checked here.
    const FakeAccount *account = service.state<FakeAccounts>().byId(session->accountId);
    EXPECT_EQ(account->username, QStringLiteral("sky-9"));
    EXPECT_EQ(decodeDisplayName(*account->displayName), QStringLiteral("Sky"));
}

TEST_F(ProfileStepTest, ATakenIdKeepsTheUserHereAndOtherFailuresMoveOn)
{
    // Someone else holds "taken".
    const QString rival = addAccountWithToken(service, QStringLiteral("acc-rival"));
    service.state<FakeAccounts>().byId(QStringLiteral("acc-rival"))->username = QStringLiteral("taken");
    ProfileSetupScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    // The lowercased ID collides with the rival's username.
    step->idField()->setText(QStringLiteral("Taken"));
    submit(step);
    // A taken ID keeps the route, shows the error under the field, keeps the typed text and ends
    // submitting.
    EXPECT_EQ(location(), QStringLiteral("/onboarding/profile"));
    EXPECT_TRUE(step->idErrorLabel()->isVisible());
    EXPECT_EQ(step->idErrorLabel()->text(), s("이미 사용 중인 아이디입니다. 다른 아이디를 입력해 주세요."));
    EXPECT_EQ(step->idField()->text(), QStringLiteral("Taken"));
    EXPECT_FALSE(step->isSubmitting());
    // Typing takes the refusal away; pressing again sends again.
    step->idField()->setText(QStringLiteral("taken2"));
    // Editing the field hides the refusal.
    EXPECT_FALSE(step->idErrorLabel()->isVisible());

    // An ID the service judges invalid (422), and a 409 with another detail: on to first contact.
    struct Case {
        const char *name;
        std::function<void()> fault;
        QString id;
    };
    const std::vector<Case> cases = {
        {"invalid ID", {}, QStringLiteral("no spaces allowed")},
        {"409 with another detail",
         [&] { service.failNext("PATCH", QStringLiteral("/v1/accounts/me"), 409, R"({"detail":"conflict"})"); },
         QStringLiteral("fine")},
        {"an answer that does not parse",
         [&] { service.failNext("PATCH", QStringLiteral("/v1/accounts/me"), 200, "[1,2]"); }, QStringLiteral("ok")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case confirms recovery and reopens the profile route, so the step is fetched anew
        // after the previous case left it.
        onboarding().recoveryConfirmed();
        nav->go(QStringLiteral("/onboarding/profile"));
        step = screen<ProfileSetupScreen>();
        ASSERT_NE(step, nullptr);
        if (c.fault)
            c.fault();
        step->idField()->setText(c.id);
        submit(step);
        EXPECT_EQ(location(), QStringLiteral("/onboarding/first-contact"));
    }
}

TEST_F(ProfileStepTest, WithoutALoginTheChangeIsPassedOver)
{
    // No login exists, so no PATCH is sent and the step still moves on.
    ProfileSetupScreen *step = openStep(false);
    ASSERT_NE(step, nullptr);
    step->nicknameField()->setText(QStringLiteral("x"));
    submit(step);
    EXPECT_EQ(service.countTo("PATCH", QStringLiteral("/v1/accounts/me")), 0);
    EXPECT_EQ(location(), QStringLiteral("/onboarding/first-contact"));
}

TEST_F(ProfileStepTest, ThePhotoIsPickedScaledAndShownOnly)
{
    ProfileSetupScreen *step = openStep();
    ASSERT_NE(step, nullptr);
    // The step asks the picker for at most 512x512 and shows this 2:1 image at 512x256.
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::red);
    picker->image = big;
    // The space key opens the picker just as a click does.
    QTest::keyClick(step->avatar(), Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return !step->avatar()->photo().isNull(); }));
    EXPECT_EQ(picker->lastMaxSize, QSize(512, 512));
    EXPECT_EQ(step->avatar()->photo().size(), QSize(512, 256));

    // A cancel and an unreadable file change nothing.
    const QImage shown = step->avatar()->photo();
    for (auto outcome : {StubImagePicker::Outcome::Cancelled, StubImagePicker::Outcome::Unreadable}) {
        picker->outcome = outcome;
        const int calls = picker->calls;
        QTest::mouseClick(step->avatar(), Qt::LeftButton);
        // Waits for the picker call, then spin lets any late photo update land before the
        // comparison.
        ASSERT_TRUE(runUntil([&] { return picker->calls == calls + 1; }));
        spin(10);
        EXPECT_EQ(step->avatar()->photo(), shown);
    }
    EXPECT_EQ(step->avatar()->accessibleName(), s("프로필 사진 선택"));
    submit(step);
    EXPECT_EQ(service.countTo("PATCH", QStringLiteral("/v1/accounts/me")), 0); // nothing of the photo is sent
}
