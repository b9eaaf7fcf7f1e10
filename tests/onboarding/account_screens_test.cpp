// Number management and the recovery-key screen against the fake service.
#include "onboarding/ui/link_ui.h"
#include "onboarding/ui/number_management_screen.h"
#include "onboarding/ui/recovery_screen.h"
#include "router/navigator_model.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/velto_toast.h"

#include "fake_numbers.h"
#include "fake_recovery.h"
#include "link_test_support.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture with its own fake service, a theme controller, a signed-in container and a navigator
// started on /profile; screens sit in unique_ptrs so a test can rebuild them.
class AccountScreensTest : public ::testing::Test {
protected:
    // The service starts before signedInClient, which is given it.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        theme = std::make_unique<ThemeController>();
        phone = signedInClient(service);
        nav.start(u("/profile"));
    }
    // The screens are destroyed before the other members, and the application style sheet is reset
    // so it does not carry into the next test.
    void TearDown() override
    {
        numbers.reset();
        recovery.reset();
        qApp->setStyleSheet(QString());
    }
    // Pushes the numbers route, with space=work for the work screen, builds the screen and waits
    // until its state is past "loading".
    void openNumbers(bool work)
    {
        nav.push(work ? u("/profile/numbers?space=work") : u("/profile/numbers"));
        numbers = std::make_unique<NumberManagementScreen>(*phone, nav, work);
        numbers->resize(420, 760);
        numbers->show();
        // An ASSERT in a void helper returns only from the helper; the test continues.
        ASSERT_TRUE(runUntil([&] { return numbers->managementState() != u("loading"); }));
    }
    // Texts of the tier cards in display order.
    QStringList tierTitles() const
    {
        QStringList out;
        for (TierCard *card : numbers->tierCards())
            out << card->text();
        return out;
    }

    FakeService service;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppContainer> phone;
    NavigatorModel nav;
    std::unique_ptr<NumberManagementScreen> numbers;
    std::unique_ptr<RecoveryScreen> recovery;
};

} // namespace

TEST_F(AccountScreensTest, IssuingAWorkNumberThroughTheTiersAndTheCeremony)
{
    // A new account has no work number, so the state is "none".
    openNumbers(true);
    EXPECT_EQ(numbers->appBar()->title()->text(), u("Work 번호 관리"));
    ASSERT_EQ(numbers->managementState(), u("none"));
    EXPECT_EQ(numbers->issueButton()->text(), u("Work 번호 발급하기"));
    QTest::mouseClick(numbers->issueButton(), Qt::LeftButton);
    ASSERT_EQ(numbers->view(), NumberManagementScreen::View::TierSelect);
    EXPECT_EQ(tierTitles(), QStringList({u("070 즉시 발급"), u("010 검증 번호")}));
    // Until a tier is chosen the button stays disabled and asks for a choice.
    EXPECT_FALSE(numbers->tierButton()->isEnabled());
    EXPECT_EQ(numbers->tierButton()->text(), u("유형을 선택하세요"));

    QTest::mouseClick(numbers->tierCards().at(1), Qt::LeftButton);
    // Clicking card 1 then card 0 leaves only card 0 selected.
    QTest::mouseClick(numbers->tierCards().at(0), Qt::LeftButton); // the selection moves
    EXPECT_FALSE(numbers->tierCards().at(1)->isSelected());
    EXPECT_TRUE(numbers->tierCards().at(0)->isSelected());
    ASSERT_TRUE(numbers->tierButton()->isEnabled());
    EXPECT_EQ(numbers->tierButton()->text(), u("결제 후 발급하기"));

    // A second press while the first runs sends nothing.
    service.delayNext("POST", u("/v1/numbers"), 200);
    QTest::mouseClick(numbers->tierButton(), Qt::LeftButton);
    EXPECT_TRUE(numbers->isBusy());
    numbers->provision();
    ASSERT_TRUE(runUntil([&] { return numbers->view() == NumberManagementScreen::View::Ceremony; }));
    EXPECT_EQ(service.countTo("POST", u("/v1/numbers")), 1);
    // Card 0 is the 070 tier, sent as number_type "070".
    EXPECT_EQ(service.requestsTo("POST", u("/v1/numbers")).last().body, QByteArray(R"({"number_type":"070"})"));
    // The fake's first number is the one just issued.
    const QString issued = service.state<FakeNumbers>().numbers.front().number;
    EXPECT_EQ(numbers->ceremonyNumber()->text(), issued);
    // Waits up to 3000 ms for the seal's scale to reach 1.0.
    ASSERT_TRUE(runUntil([&] { return numbers->seal()->scaleValue() >= 1.0; }, 3000));

    QTest::mouseClick(numbers->ceremonyCopyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), issued);
    // The copy toast attaches to the screen itself, as there is no harness window here.
    EXPECT_EQ(VeltoToast::current(numbers.get())->text(), u("복사됨"));
    QTest::mouseClick(numbers->ceremonyConfirmButton(), Qt::LeftButton);
    EXPECT_EQ(numbers->view(), NumberManagementScreen::View::Complete);

    // The arrow leads back to the reloaded list with the tier still chosen.
    QTest::mouseClick(numbers->appBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(numbers->view(), NumberManagementScreen::View::Management);
    ASSERT_TRUE(runUntil([&] { return numbers->managementState() == u("number"); }));
    EXPECT_EQ(numbers->shownNumber()->text(), issued);
    EXPECT_EQ(numbers->selectedTier(), NumberTier::Anon070);
    EXPECT_FALSE(numbers->shareButton()->isEnabled());
    // The quiet toggle flips quietSwitch on.
    QTest::mouseClick(numbers->quietToggle(), Qt::LeftButton);
    EXPECT_TRUE(numbers->quietSwitch());

    // "확인" on completion closes the screen.
    numbers->setView(NumberManagementScreen::View::Complete);
    QTest::mouseClick(numbers->completeButton(), Qt::LeftButton);
    EXPECT_EQ(nav.currentLocation(), u("/profile"));
}

TEST_F(AccountScreensTest, TheLifeListShowsTheFirstNumberReleasesItAndFailsWhole)
{
    // Two numbers are provisioned through the API before the screen opens; the life list shows the
    // first.
    const auto api = numbersApiServiceProvider(*phone);
    const TelephonyNumber first = runTask(api->provisionNumber(u("050")));
    runTask(api->provisionNumber(u("010")));
    openNumbers(false);
    EXPECT_EQ(numbers->appBar()->title()->text(), u("번호 관리"));
    ASSERT_EQ(numbers->managementState(), u("number"));
    EXPECT_EQ(numbers->shownNumber()->text(), first.number);
    QTest::mouseClick(numbers->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), first.number);

    // "번호 해제" asks first, naming the number; "취소" keeps it.
    for (const bool yes : {false, true}) {
        QTest::mouseClick(numbers->releaseButton(), Qt::LeftButton);
        // The alert opens over the screen asynchronously.
        ASSERT_TRUE(runUntil([&] { return openAlertOver(numbers.get()) != nullptr; }));
        VeltoAlertDialog *ask = openAlertOver(numbers.get());
        EXPECT_EQ(ask->titleLabel()->text(), u("번호 해제"));
        // Only the start of the message is pinned: the number, then the question.
        EXPECT_TRUE(ask->messageLabel()->text().startsWith(first.number + u(" 번호를 해제할까요?")))
            << ask->messageLabel()->text().toStdString();
        QTest::mouseClick(yes ? ask->actionButton() : ask->cancelButton(), Qt::LeftButton);
        if (!yes) {
            // After cancelling, the screen goes idle; spin(30) gives any stray request time to
            // arrive before the zero count.
            ASSERT_TRUE(runUntil([&] { return !numbers->isBusy(); }));
            spin(30);
            EXPECT_EQ(service.countTo("DELETE", u("/v1/numbers/:id")), 0);
            EXPECT_TRUE(numbers->releaseButton()->isEnabled());
        }
    }
    // Confirming sends one DELETE whose raw path ends with the first number's id.
    ASSERT_TRUE(runUntil([&] { return service.countTo("DELETE", u("/v1/numbers/:id")) == 1 && !numbers->isBusy(); }));
    EXPECT_EQ(service.requestsTo("DELETE", u("/v1/numbers/:id")).last().rawPath, u("/v1/numbers/") + first.numberId);
    // After release the screen shows a number other than the released one.
    ASSERT_TRUE(runUntil([&] { return numbers->shownNumber() && numbers->shownNumber()->text() != first.number; }));

    // The tiers of life.
    numbers->setView(NumberManagementScreen::View::TierSelect);
    // Life offers the 050 and 010 tiers, in that order.
    EXPECT_EQ(tierTitles(), QStringList({u("050 익명 번호"), u("010 검증 번호")}));
    numbers->setView(NumberManagementScreen::View::Management);

    // A failed issue stays on the tiers with a snack bar.
    service.failNext("POST", u("/v1/numbers"), 500);
    numbers->setView(NumberManagementScreen::View::TierSelect);
    numbers->selectTier(NumberTier::Verified010);
    numbers->provision();
    ASSERT_TRUE(runUntil([&] { return !numbers->isBusy(); }));
    EXPECT_EQ(numbers->view(), NumberManagementScreen::View::TierSelect);
    EXPECT_TRUE(VeltoToast::current(numbers.get())->text().startsWith(u("번호 발급에 실패했어요: ")));

    // A record without "status" fails the whole list: the error view and its retry.
    numbers.reset();
    nav.pop();
    // editList removes "status" from the first record; that one bad record puts the whole screen
    // in the error state.
    service.state<FakeNumbers>().editList = [](Json &list) { list[0].erase("status"); };
    openNumbers(false);
    ASSERT_EQ(numbers->managementState(), u("error"));
    EXPECT_TRUE(numbers->errorLabel()->text().startsWith(u("번호를 불러오지 못했어요: ")));
    // Clearing the hook lets the retry load the list normally.
    service.state<FakeNumbers>().editList = nullptr;
    QTest::mouseClick(numbers->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return numbers->managementState() == u("number"); }));
}

TEST_F(AccountScreensTest, RecoveryFormChecksBeforeSendingAndShowsTheServicesAnswers)
{
    auto &fake = service.state<FakeRecovery>();
    // After two wrong verifies the fake locks for 90 seconds.
    fake.maxFailures = 2;
    fake.lockSeconds = 90;
    recovery = std::make_unique<RecoveryScreen>(*phone, nav);
    recovery->resize(420, 900);
    recovery->show();
    // Selects all, then types through key events, so the text replaces the field's content the way
    // typing would.
    auto type = [&](QLineEdit *field, const QString &text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    // Clicks submit and waits until idle; the ASSERT returns only from the lambda.
    auto submitAndWait = [&] {
        QTest::mouseClick(recovery->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return !recovery->isBusy(); }));
    };
    EXPECT_EQ(recovery->keyField()->echoMode(), QLineEdit::Password);
    // The key shows and hides from the keyboard too, in both fields at once.
    recovery->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(recovery.get()));
    recovery->keyField()->setFocus();
    // Alt+V toggles the mask of both fields at once.
    QTest::keyClick(recovery->keyField(), Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(recovery->keyField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(recovery->confirmField()->echoMode(), QLineEdit::Normal);
    QTest::keyClick(recovery->keyField(), Qt::Key_V, Qt::AltModifier);
    EXPECT_EQ(recovery->keyField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(recovery->safekeepingNotice()->isVisibleTo(recovery.get()));

    // Verify mode first: nothing set yet, so the screen turns to set mode with the key kept.
    QTest::mouseClick(recovery->verifySegment(), Qt::LeftButton);
    EXPECT_EQ(recovery->heading()->text(), u("복구키 확인"));
    // An empty key is refused with a prompt before any request.
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("복구키를 입력해 주세요."));
    type(recovery->keyField(), u("my secret key"));
    EXPECT_FALSE(recovery->errorText()); // typing hides the error
    // Verifying with no key set turns to set mode, keeping the key and leaving the confirmation
    // empty.
    submitAndWait();
    EXPECT_EQ(recovery->mode(), RecoveryScreen::Mode::Set);
    EXPECT_EQ(recovery->keyField()->text(), u("my secret key"));
    EXPECT_TRUE(recovery->confirmField()->text().isEmpty());
    EXPECT_EQ(recovery->errorText(), u("아직 설정된 복구키가 없습니다. 먼저 복구키를 설정해 주세요."));

    // Set mode checks the length and the confirmation before any request.
    const int before = service.countTo("POST", u("/v1/recovery/set"));
    // " 7chars" is seven characters counting its leading space, so the length check refuses it; "
    // 8chars " is eight.
    type(recovery->keyField(), u(" 7chars"));
    type(recovery->confirmField(), u(" 7chars"));
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("복구키는 최소 8자 이상이어야 합니다."));
    // The key changed but the confirmation is still " 7chars", so the mismatch error follows.
    type(recovery->keyField(), u(" 8chars "));
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("두 복구키가 일치하지 않습니다."));
    EXPECT_EQ(service.countTo("POST", u("/v1/recovery/set")), before);
    type(recovery->confirmField(), u(" 8chars "));
    submitAndWait();
    EXPECT_TRUE(recovery->isSuccess());
    EXPECT_EQ(recovery->successText()->text(), u("복구키가 저장되었습니다."));
    // The key is sent with its spaces, untrimmed.
    EXPECT_EQ(service.requestsTo("POST", u("/v1/recovery/set")).last().json()["recovery_key"], " 8chars ");

    // Switching empties both fields and hides the banners; the eye unmasks both fields.
    QTest::mouseClick(recovery->verifySegment(), Qt::LeftButton);
    EXPECT_TRUE(recovery->keyField()->text().isEmpty());
    EXPECT_FALSE(recovery->isSuccess());
    EXPECT_FALSE(recovery->safekeepingNotice()->isVisibleTo(recovery.get()));
    // The field's first action is the eye; triggering it unmasks both fields, and the confirm
    // field's eye then offers to hide.
    recovery->keyField()->actions().first()->trigger();
    EXPECT_EQ(recovery->keyField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(recovery->confirmField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(recovery->confirmField()->actions().first()->toolTip(), u("숨기기"));

    type(recovery->keyField(), u(" 8chars "));
    submitAndWait();
    EXPECT_EQ(recovery->successText()->text(), u("복구키가 확인되었습니다."));
    // "8chars" without the spaces does not match the stored " 8chars ".
    type(recovery->keyField(), u("8chars"));
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("복구키가 일치하지 않습니다."));
    // The second wrong try reaches maxFailures of 2; the 90-second lock is shown as 2 minutes.
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("시도 횟수를 초과했습니다. 2분 후에 다시 시도해 주세요."));

    // Answers that are not the service's own.
    service.failNext("POST", u("/v1/recovery/verify"), 423);
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("시도 횟수를 초과했습니다. 1분 후에 다시 시도해 주세요."));
    // Other statuses, and a 400 with an unknown detail, show their number in the generic failure
    // text.
    service.failNext("POST", u("/v1/recovery/verify"), 503);
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("요청에 실패했습니다 (503). 다시 시도해 주세요."));
    service.failNext("POST", u("/v1/recovery/verify"), 400, R"({"detail":"other"})");
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("요청에 실패했습니다 (400). 다시 시도해 주세요."));
    // A 200 with an empty object counts as a mismatch.
    service.failNext("POST", u("/v1/recovery/verify"), 200, "{}");
    submitAndWait();
    EXPECT_EQ(recovery->errorText(), u("복구키가 일치하지 않습니다."));
}

TEST_F(AccountScreensTest, RecoveryWithoutAConnectionOrALogin)
{
    // A service that cannot be reached: no status.
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    // A life session is stored in memory so the container starts logged in without asking the
    // service.
    credentials->poke(kLifeSessionKey, AuthSession{u("a"), u("d"), u("s"), u("t"), u("r")}.toJsonText());
    auto gone = std::make_unique<FakeService>();
    ASSERT_TRUE(gone->start());
    // The container points at a service that is destroyed next, so every request fails to connect.
    auto offline = makeTestContainer(*gone, {.credentials = credentials});
    gone.reset();
    // Waits for the stored session to load before the screen is built.
    runTask(sessionProvider(*offline).future());
    recovery = std::make_unique<RecoveryScreen>(*offline, nav);
    recovery->show();
    recovery->switchMode(RecoveryScreen::Mode::Verify);
    recovery->keyField()->setText(u("anything"));
    recovery->submit();
    ASSERT_TRUE(runUntil([&] { return !recovery->isBusy(); }));
    // With no status to print, the network wording takes the number's place.
    EXPECT_EQ(recovery->errorText(), u("요청에 실패했습니다 (네트워크 오류). 다시 시도해 주세요."));
    recovery.reset();

    // No login at all.
    auto stranger = makeTestContainer(service);
    recovery = std::make_unique<RecoveryScreen>(*stranger, nav);
    recovery->switchMode(RecoveryScreen::Mode::Verify);
    recovery->keyField()->setText(u("anything"));
    recovery->submit();
    ASSERT_TRUE(runUntil([&] { return !recovery->isBusy(); }));
    EXPECT_EQ(recovery->errorText(), u("알 수 없는 오류가 발생했습니다. 다시 시도해 주세요."));
    recovery.reset();
}
