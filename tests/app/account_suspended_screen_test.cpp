// The account-suspended screen against the fake service: the reason, the appeal
// form and its limits, the confirmation, and every failure path.
#include "app/ui/account_suspended_screen.h"
#include "foundation/app_container.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "ui/widgets/progress_ring.h"
#include "ui/widgets/velto_quiet_card.h"

#include "fake_account.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "sodium_keypair.h"
#include "utf8.h"
#include "widget_texts.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QCoroSignal>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
// Installs the fake routes on the service, including the suspension and appeal endpoints these
// tests count requests to.
void installAllFakeRoutes(FakeService &service);
}

namespace {

using SessionP = AsyncProvider<std::optional<AuthSession>>;

// Hangul arrives as the input method's committed text.
void typeText(QWidget *field, const QString &text)
{
    // An event carrying only a commit string inserts the text as finished input, the way an input
    // method hands over composed Hangul, instead of the per-key events QTest::keyClicks would
    // send.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

class SuspendedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        // A real account on the fake service, then suspended there.
        auto api = std::make_shared<VeltoApiClient>(standardRestOptions(service.apiBase()));
        auto key =
            std::make_shared<SodiumKeypairService>(std::make_shared<InMemorySecretStore>(), kLifeIdentityStorageKey);
        // The key pair has to exist before registerAccount runs, which uses this key service.
        runTask(key->generateKeypair());
        AuthService auth(api, key, std::make_shared<InMemoryCredentialStore>());
        // The account is registered for real against the fake, so the session holds tokens the
        // fake accepts as bearers.
        session = runTask(auth.registerAccount());
        // Suspended afterwards directly in the fake's state, not through any request.
        account().accountStatus = QStringLiteral("suspended");
        // Drops the registration traffic so every request count in a test starts from zero.
        service.clearRequests();

        // A request of an earlier screen may still answer after its test ended: the log
        // it reports to must outlive the fixture.
        container = makeTestContainer(service, {.reporter = std::make_shared<TagLogReporter>(reportLog)});
        // Replaces the login source so each test controls it: with holdLogin set it waits for
        // loginGate, and with session reset it yields no login.
        container->override(activeAuthSessionProviderKey,
                            std::make_shared<SessionP>([this]() -> QCoro::Task<std::optional<AuthSession>> {
                                if (holdLogin) {
                                    QPointer<ChangeNotifier> g(&loginGate);
                                    // Resumes on the next changed() emission, which a test sends
                                    // to release the held login.
                                    co_await qCoro(static_cast<ChangeNotifier *>(g.data()), &ChangeNotifier::changed);
                                }
                                co_return std::optional<AuthSession>(
                                    session); // a copy: the promise moves what it returns
                            }));
    }

    // The first account in the fake's list, which these tests treat as the one SetUp registered.
    FakeAccount &account() { return service.state<FakeAccounts>().accounts.front(); }

    std::unique_ptr<AccountSuspendedScreen> open()
    {
        auto screen = std::make_unique<AccountSuspendedScreen>(*container);
        screen->resize(480, 900);
        // Shown so that isVisible() on the screen's children can be true; Qt reports a child
        // visible only when its window is shown.
        screen->show();
        return screen;
    }

    // Opens the screen and waits until the reason request was answered.
    std::unique_ptr<AccountSuspendedScreen> openLoaded()
    {
        auto screen = open();
        // Waits first for the token, then for the fake to have received the suspension GET; the 20
        // ms spin gives the answer time to reach the screen after the fake has counted the
        // request.
        EXPECT_TRUE(runUntil([&] { return screen->hasAccessToken(); }));
        EXPECT_TRUE(runUntil([&] { return suspensionAnswered(); }));
        spin(20);
        return screen;
    }

    // Counts requests the fake received on that path, whether they were delayed or made to fail.
    bool suspensionAnswered() const { return service.countTo("GET", QStringLiteral("/v1/accounts/me/suspension")) > 0; }
    int appeals() const { return service.countTo("POST", QStringLiteral("/v1/accounts/me/appeal")); }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    std::optional<AuthSession> session;
    // Read each time the login source runs, so a test sets it before open().
    bool holdLogin = false;
    ChangeNotifier loginGate;
    std::shared_ptr<QStringList> reportLog = std::make_shared<QStringList>();
    // An alias of the shared list, so tests read the reports directly while the container's
    // reporter keeps its own reference.
    QStringList &reports = *reportLog;
};

} // namespace

TEST_F(SuspendedTest, ShowsTheReasonAndSendsOneTrimmedAppealThenTheConfirmation)
{
    // Set before open(), since the screen asks for the reason only after the login arrives.
    account().suspensionReason = QStringLiteral("반복된 스팸 신고");
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->suspensionReason().has_value(); }));
    const QStringList texts = visibleTexts(screen.get());
    for (const QString &t :
         {QStringLiteral("계정 정지"), QStringLiteral("계정이 일시 정지되었습니다"),
          AccountSuspendedScreen::kNoticeBody, QStringLiteral("정지 사유"), QStringLiteral("반복된 스팸 신고"),
          QStringLiteral("이의신청"), AccountSuspendedScreen::kFormHint})
        EXPECT_TRUE(texts.contains(t)) << t.toStdString();
    EXPECT_EQ(screen->appealField()->placeholderText(), QStringLiteral("이의신청 내용을 입력하세요…"));
    // Once the session has loaded, its loading label is hidden.
    EXPECT_FALSE(screen->sessionLoadingLabel()->isVisible());
    // The reason request carries the bearer and nothing else of ours.
    const auto get = service.requestsTo("GET", QStringLiteral("/v1/accounts/me/suspension"));
    ASSERT_EQ(get.size(), 1);
    EXPECT_EQ(get.front().bearer(), session->accessToken);

    // Keyboard: from the text field Tab goes on to the button, which has its name.
    QApplication::setActiveWindow(screen.get());
    screen->appealField()->setFocus();
    typeText(screen->appealField(), QStringLiteral("  정지가 잘못되었습니다  "));
    // 15 is 2 leading spaces, 3 syllables, 1 space, 7 syllables and 2 trailing spaces: the counter
    // counts the text before trimming.
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("15/2000"));
    QTest::keyClick(screen->appealField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), screen->submitButton());
    EXPECT_EQ(screen->submitButton()->accessibleName(), QStringLiteral("이의신청 제출"));

    // A 300 ms delay keeps the appeal in flight long enough to check the busy state below.
    service.delayNext("POST", QStringLiteral("/v1/accounts/me/appeal"), 300);
    // Space activates the focused push button, as a click would.
    QTest::keyClick(screen->submitButton(), Qt::Key_Space);
    // While it runs: the ring in place of the label, nothing to press or edit.
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    EXPECT_TRUE(screen->submitButton()->text().isEmpty());
    EXPECT_TRUE(screen->submitButton()->findChild<ProgressRing *>()->isVisible());
    EXPECT_FALSE(screen->appealField()->isEnabled());
    screen->submit(); // pressing again sends nothing more

    ASSERT_TRUE(runUntil([&] { return screen->appealResult().has_value(); }));
    EXPECT_FALSE(screen->isSubmitting());
    // One POST, even though submit() was called a second time while the first was still running.
    ASSERT_EQ(appeals(), 1);
    const auto post = service.requestsTo("POST", QStringLiteral("/v1/accounts/me/appeal")).front();
    // The note loses its surrounding spaces but keeps the inner one.
    EXPECT_EQ(post.json(), (Json{{"note", "정지가 잘못되었습니다"}}));
    EXPECT_EQ(post.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(post.bearer(), session->accessToken);
    EXPECT_EQ(account().appeals, QStringList{QStringLiteral("정지가 잘못되었습니다")});

    EXPECT_FALSE(screen->appealForm()->isVisible());
    ASSERT_TRUE(screen->submittedCard());
    EXPECT_TRUE(screen->submittedCard()->isVisible());
    const QStringList card = visibleTexts(screen->submittedCard());
    // The fake's answer carries a submission time, which the card shows as the current date in
    // yyyy.MM.dd.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
    EXPECT_EQ(card, (QStringList{QStringLiteral("이의신청이 접수되었습니다"),
                                 QStringLiteral("운영팀이 신청 내용을 검토합니다. 결과는 별도로 안내됩니다."),
                                 QStringLiteral("정지 사유"), QStringLiteral("반복된 스팸 신고"),
                                 QStringLiteral("제출 시각 ") + today}));
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SuspendedTest, BlankAppealSendsNothingAndAFailedOneKeepsTheForm)
{
    auto screen = openLoaded();
    // Spaces, a newline and a tab trim to nothing, so the screen shows an error and sends no
    // request.
    screen->appealField()->setPlainText(QStringLiteral("   \n\t  "));
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("이의신청 내용을 입력해 주세요."));
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(appeals(), 0);

    screen->appealField()->setPlainText(QStringLiteral("다시 검토해 주세요"));
    // The next appeal answers 500 with a detail; the screen shows its own message, not the
    // server's detail.
    service.failNext("POST", QStringLiteral("/v1/accounts/me/appeal"), 500, R"({"detail":"boom"})");
    QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->errorLabel()->isVisible()); // cleared as the request starts
    ASSERT_TRUE(runUntil([&] { return !screen->isSubmitting(); }));
    EXPECT_EQ(screen->errorLabel()->text(),
              QStringLiteral("이의신청 제출 중 오류가 발생했습니다. 잠시 후 다시 시도해 주세요."));
    EXPECT_EQ(screen->appealField()->toPlainText(), QStringLiteral("다시 검토해 주세요"));
    EXPECT_TRUE(screen->appealField()->isEnabled());
    EXPECT_TRUE(screen->submitButton()->isEnabled());
    EXPECT_EQ(screen->submitButton()->text(), QStringLiteral("이의신청 제출"));
    EXPECT_TRUE(screen->appealForm()->isVisible());
    EXPECT_FALSE(screen->submittedCard());
    // The failed appeal is reported once, under account.appeal.
    EXPECT_EQ(reports, QStringList{QStringLiteral("account.appeal")});
}

TEST_F(SuspendedTest, TheConfirmationShowsOnlyWhatTheAnswerHolds)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QStringList expected;
    };
    const QString title = QStringLiteral("이의신청이 접수되었습니다");
    const QString body = AccountSuspendedScreen::kSubmittedBody;
    // failNext only sets the status and body of the next answer, so 201, 204 and 200 all count as
    // an accepted appeal here; a reason line appears only for a non-empty string and a time line
    // only for a time that parses, while the title and body always show.
    const Case cases[] = {
        {"no time, empty reason", 201, R"({"suspension_reason":""})", {title, body}},
        {"missing body", 204, "", {title, body}},
        {"unreadable time, reason given",
         200,
         R"({"suspension_reason":"사유","appeal_submitted_at":"어제"})",
         {title, body, QStringLiteral("정지 사유"), QStringLiteral("사유")}},
        {"null reason, time given",
         200,
         R"({"suspension_reason":null,"appeal_submitted_at":"2026-03-07T01:00:00"})",
         {title, body, QStringLiteral("제출 시각 2026.03.07")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh screen for each case; the previous one is destroyed when its iteration ends.
        auto screen = openLoaded();
        screen->appealField()->setPlainText(QStringLiteral("이의 있습니다"));
        service.failNext("POST", QStringLiteral("/v1/accounts/me/appeal"), c.status, c.body);
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return screen->appealResult().has_value(); }));
        ASSERT_TRUE(screen->submittedCard());
        EXPECT_EQ(visibleTexts(screen->submittedCard()), c.expected);
    }
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SuspendedTest, NoReasonBlockForAnEmptyReasonOrAFailedLoad)
{
    struct Case {
        const char *name;
        std::optional<QString> reason;
        bool fail;
        QStringList reports;
    };
    // An empty reason and an absent reason both hide the block; a 503 on the load hides it too and
    // is reported as account.suspension.
    const Case cases[] = {
        {"empty reason", QString(), false, {}},
        {"no reason", std::nullopt, false, {}},
        {"failed load", QStringLiteral("사유"), true, {QStringLiteral("account.suspension")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case because reports build up across the loop.
        reports.clear();
        account().suspensionReason = c.reason;
        if (c.fail)
            service.failNext("GET", QStringLiteral("/v1/accounts/me/suspension"), 503);
        auto screen = openLoaded();
        // The report can arrive after openLoaded returns, so the check waits for it.
        EXPECT_TRUE(runUntil([&] { return reports == c.reports; }));
        EXPECT_FALSE(visibleTexts(screen.get()).contains(QStringLiteral("정지 사유")));
        // The form is there either way.
        EXPECT_TRUE(screen->appealForm()->isVisible());
        EXPECT_TRUE(screen->submitButton()->isEnabled());
    }
}

TEST_F(SuspendedTest, WhileTheLoginLoadsTheButtonWaits)
{
    // The login source now waits on loginGate, so the screen has no token yet.
    holdLogin = true;
    auto screen = open();
    spin(50);
    EXPECT_FALSE(screen->hasAccessToken());
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    EXPECT_TRUE(screen->sessionLoadingLabel()->isVisible());
    EXPECT_EQ(screen->sessionLoadingLabel()->text(), QStringLiteral("세션을 불러오는 중입니다…"));
    screen->appealField()->setPlainText(QStringLiteral("먼저 보내기"));
    // A direct submit() without a token sends nothing, even with text in the field.
    screen->submit();
    EXPECT_EQ(appeals(), 0);
    EXPECT_FALSE(suspensionAnswered());

    // Releases the held login; the screen then enables the button and asks for the reason.
    emit loginGate.changed();
    ASSERT_TRUE(runUntil([&] { return screen->submitButton()->isEnabled(); }));
    EXPECT_FALSE(screen->sessionLoadingLabel()->isVisible());
    EXPECT_TRUE(runUntil([&] { return suspensionAnswered(); }));
}

TEST_F(SuspendedTest, WithoutALoginNothingIsRequested)
{
    // The login source now yields an empty optional.
    session.reset();
    auto screen = open();
    spin(100);
    EXPECT_FALSE(screen->submitButton()->isEnabled());
    EXPECT_TRUE(screen->sessionLoadingLabel()->isVisible());
    // No request of any kind reaches the fake; SetUp cleared the registration requests.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(SuspendedTest, ATwoThousandFirstCharacterCannotBeEntered)
{
    auto screen = openLoaded();
    QPlainTextEdit *field = screen->appealField();
    // With 1999 characters in the field, b takes the 2000th place and c is refused.
    field->setPlainText(QString(1999, QLatin1Char('a')));
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, QStringLiteral("bc"));
    EXPECT_EQ(field->toPlainText(), QString(1999, QLatin1Char('a')) + QLatin1Char('b'));
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("2000/2000"));

    // A paste past the limit keeps the first 2000 characters; Hangul and emoji count as one each.
    field->clear();
    // 1998 Hangul syllables plus 😀, 👍🏽 and x make 2001 visible characters, since a thumb with a
    // skin-tone modifier counts as one; the paste keeps 2000 and drops x.
    field->insertPlainText(QString(1998, QChar(0xAC00)) + QStringLiteral("😀👍🏽x"));
    EXPECT_EQ(AccountSuspendedScreen::visibleLength(field->toPlainText()), 2000);
    EXPECT_TRUE(field->toPlainText().endsWith(QStringLiteral("😀👍🏽")));
}

TEST_F(SuspendedTest, HangulCompositionShowsItsPreeditAndKeepsOnlyTheCommittedSyllables)
{
    auto screen = openLoaded();
    QPlainTextEdit *field = screen->appealField();
    field->setFocus();
    const auto preedit = [field](const QString &text) {
        // A preedit string with no commit shows composing text that is not yet in the document.
        QInputMethodEvent event(text, {});
        QApplication::sendEvent(field, &event);
    };
    const auto commit = [field](const QString &text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    };
    // ㅎ → 하 → 한 while composing, then committed; then 글 the same way.
    preedit(s("ㅎ"));
    preedit(s("하"));
    preedit(s("한"));
    EXPECT_EQ(field->toPlainText(), QString()); // the preedit is shown, not yet text
    commit(s("한"));
    preedit(s("ㄱ"));
    preedit(s("글"));
    commit(s("글"));
    EXPECT_EQ(field->toPlainText(), s("한글"));
    // Only the two committed syllables count, none of the composing steps.
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("2/2000"));

    // At the limit a committed syllable is refused like a typed character.
    field->setPlainText(QString(2000, QLatin1Char('a')));
    field->moveCursor(QTextCursor::End);
    preedit(s("하"));
    commit(s("한"));
    EXPECT_EQ(field->toPlainText(), QString(2000, QLatin1Char('a')));
}

TEST(AppealResultRecord, ReadsTheAnswerStrictlyExceptTheTime)
{
    const AppealResult r =
        AppealResult::fromResponseBody(R"({"suspension_reason":"x","appeal_submitted_at":"2026-03-07T10:20:30.500Z"})");
    EXPECT_EQ(r.suspensionReason, QStringLiteral("x"));
    ASSERT_TRUE(r.submittedAt);
    EXPECT_EQ(r.submittedAt->toUTC(), QDateTime(QDate(2026, 3, 7), QTime(10, 20, 30, 500), Qt::UTC));
    // An impossible date or a numeric time leaves submittedAt empty instead of throwing.
    EXPECT_FALSE(AppealResult::fromResponseBody(R"({"appeal_submitted_at":"2026-13-40"})").submittedAt);
    EXPECT_FALSE(AppealResult::fromResponseBody(R"({"appeal_submitted_at":17})").submittedAt);
    // An empty body gives a result with nothing set.
    EXPECT_FALSE(AppealResult::fromResponseBody("").suspensionReason);
    // A non-object, broken JSON or a non-string reason throws FormatError; only the time is read
    // leniently.
    EXPECT_THROW(AppealResult::fromResponseBody("[1]"), FormatError);
    EXPECT_THROW(AppealResult::fromResponseBody("{"), FormatError);
    EXPECT_THROW(AppealResult::fromResponseBody(R"({"suspension_reason":5})"), FormatError);
    // Only the date is shown, in yyyy.MM.dd, without the time of day.
    EXPECT_EQ(AccountSuspendedScreen::submittedAtText(QDateTime(QDate(2026, 3, 7), QTime(12, 0))),
              QStringLiteral("제출 시각 2026.03.07"));
}
