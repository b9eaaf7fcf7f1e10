// Goal creation offscreen against the fake service: trimming, the key-result rows,
// the quarter, the exact request body, a failure that keeps the form, the title's
// limit in characters as the user sees them, and the draft kept sealed on the
// device, offered back and cleared by a successful send.
#include "core/core_providers.h"
#include "foundation/local_database.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/goal_create_screen.h"
#include "work/work_providers.h"
#include "work/ui/wp_buttons.h"
#include "utf8.h"
#include "work_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// SetUp leaves /work/me/goals under /work/goal/create, so closing or a successful send pops back
// to the goals list.
class GoalCreateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        // parts() is virtual and is called from SetUp, after the fixture is fully built, so a
        // subclass override runs and can hand in its own stores.
        member = makeWorkClient(service, true, parts());
        nav.start(QStringLiteral("/work/me/goals"));
        nav.push(QStringLiteral("/work/goal/create"));
    }
    virtual TestContainerParts parts() { return {}; }
    std::unique_ptr<GoalCreateScreen> open()
    {
        auto screen = std::make_unique<GoalCreateScreen>(*member.c, &nav);
        screen->resize(420, 900);
        screen->show();
        // This waits until the screen has looked for a stored draft, so checks on the draft offer
        // see its settled state. It uses EXPECT rather than ASSERT because a fatal assertion
        // cannot be used in a function that returns a value.
        EXPECT_TRUE(runUntil([&] { return screen->draftChecked(); }));
        return screen;
    }
    QList<QByteArray> sentBodies() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/work/goals")))
            out << r.body;
        return out;
    }
    static QStringList rowTexts(const GoalCreateScreen &screen)
    {
        QStringList out;
        for (QLineEdit *f : screen.rowFields())
            out << f->text();
        return out;
    }

    FakeService service;
    WorkClient member;
    NavigatorModel nav;
};

void goalPreedit(QWidget *field, const QString &text)
{
    // An input-method event with only a preedit string shows the text as composing, but does not
    // yet make it part of the line edit's text().
    QInputMethodEvent e(text, {});
    QApplication::sendEvent(field, &e);
}

void goalCommit(QWidget *field, const QString &text)
{
    // An event with an empty preedit and a commit string inserts the text and ends the
    // composition, as when a syllable is finished.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(field, &e);
}

} // namespace

TEST_F(GoalCreateTest, RowsComeAndGoWithinOneToFive)
{
    auto screen = open();
    EXPECT_EQ(screen->rowFields().size(), 1);
    // With a single row there is no remove button at all, so the pointer is null.
    EXPECT_FALSE(screen->removeButton(0)); // one row: nothing to remove
    // Four adds from the one starting row reach the cap of five, at which point the add button
    // hides.
    for (int i = 0; i < 4; ++i)
        screen->addRowButton()->click();
    EXPECT_EQ(screen->rowFields().size(), 5);
    EXPECT_TRUE(screen->addRowButton()->isHidden());
    // Removing from the end back down to three rows brings the add button back.
    screen->removeButton(4)->click();
    screen->removeButton(3)->click();
    ASSERT_EQ(screen->rowFields().size(), 3);
    EXPECT_FALSE(screen->addRowButton()->isHidden());
    const QStringList texts = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (int i = 0; i < 3; ++i)
        screen->rowFields()[i]->setText(texts[i]);

    // Removing the second of three: the third moves up and is numbered 2.
    screen->removeButton(1)->click();
    // The fields are renumbered after the removal. The field holding c is now the second, and both
    // its name and its remove button's name say 2.
    EXPECT_EQ(rowTexts(*screen), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(screen->rowFields()[1]->accessibleName(), QStringLiteral("KR 2"));
    EXPECT_EQ(screen->removeButton(1)->accessibleName(), s("KR 2 삭제"));
    screen->removeButton(0)->click();
    EXPECT_EQ(rowTexts(*screen), QStringList{QStringLiteral("c")});
    // The last remaining row can never be removed.
    EXPECT_FALSE(screen->removeButton(0));
}

// Tab walks the form in the order it reads: the title, each key result (the first
// one and one added later), "add", and the send button last.
TEST_F(GoalCreateTest, TabWalksTheRowsBeforeTheSendButton)
{
    auto screen = open();
    screen->titleField()->setText(QStringLiteral("NPS"));
    screen->addRowButton()->click();
    ASSERT_EQ(screen->rowFields().size(), 2);
    QCoreApplication::processEvents(); // the new row is shown on the next turn
    QList<QWidget *> walked;
    // This follows the focus chain from the title until it reaches a widget already seen. It keeps
    // only what Tab can land on: widgets with a Tab focus policy that are visible within the
    // screen and enabled.
    for (QWidget *w = screen->titleField(); w && !walked.contains(w); w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(screen.get()) && w->isEnabled())
            walked << w;
    // indexOf gives -1 for a widget that is not in the walk. The send button is asserted present
    // so that the comparisons ending with it mean something.
    const auto at = [&](QWidget *w) { return walked.indexOf(w); };
    const int send = at(screen->sendButton());
    ASSERT_GE(send, 0);
    EXPECT_LT(at(screen->titleField()), at(screen->rowFields()[0]));
    EXPECT_LT(at(screen->rowFields()[0]), at(screen->removeButton(0)));
    EXPECT_LT(at(screen->removeButton(0)), at(screen->rowFields()[1]));
    EXPECT_LT(at(screen->rowFields()[1]), at(screen->addRowButton()));
    EXPECT_LT(at(screen->addRowButton()), send);
}

TEST_F(GoalCreateTest, SendsTheTrimmedFormAndLeaves)
{
    const struct {
        QString title;
        QStringList rows;
        int quarter; // -1: none chosen
        QByteArray body;
    } cases[] = {
        {QStringLiteral("  NPS 55  "),
         {QStringLiteral("  survey  "), QStringLiteral("   "), QStringLiteral("interviews")},
         1,
         R"({"title":"NPS 55","key_results":["survey","interviews"],"quarter":"2026 Q2"})"},
        {QStringLiteral("Ship"), {QStringLiteral(" "), QString()}, -1, R"({"title":"Ship","key_results":[]})"},
    };
    // In the first case, the title and rows are trimmed, the blank middle row is dropped, and
    // quarter index 1 is sent as that entry's text. In the second case, all-blank rows give an
    // empty key_results, and with no quarter chosen the key is left out.
    for (const auto &c : cases) {
        service.clearRequests();
        // After the first case the send has popped back to the goals list, so the create route is
        // pushed again.
        if (nav.currentLocation() != QStringLiteral("/work/goal/create"))
            nav.push(QStringLiteral("/work/goal/create"));
        auto screen = open();
        // The send button stays off until the trimmed title is non-empty.
        EXPECT_FALSE(screen->sendButton()->isEnabled());
        screen->titleField()->setText(QStringLiteral("   "));
        EXPECT_FALSE(screen->sendButton()->isEnabled()); // spaces only
        screen->titleField()->setText(c.title);
        EXPECT_TRUE(screen->sendButton()->isEnabled());
        // The screen starts with one row, so adding one fewer row than the case has texts gives
        // exactly one field per text.
        for (int i = 1; i < c.rows.size(); ++i)
            screen->addRowButton()->click();
        for (int i = 0; i < c.rows.size(); ++i)
            screen->rowFields()[i]->setText(c.rows[i]);
        if (c.quarter >= 0)
            screen->quarterBox()->setCurrentIndex(c.quarter);
        // Index -1 confirms that the box starts with no quarter chosen.
        EXPECT_EQ(screen->quarterBox()->currentIndex(), c.quarter);
        screen->sendButton()->click();
        // Returning to the goals list is the sign that the send succeeded.
        ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/me/goals"); }));
        EXPECT_EQ(sentBodies(), QList<QByteArray>{c.body});
    }
    // The fake service kept both goals, and a goal created this way is in the draft state.
    ASSERT_EQ(service.state<FakeWork>().goals.size(), 2);
    EXPECT_EQ(service.state<FakeWork>().goals[0].state, QStringLiteral("draft"));
}

TEST_F(GoalCreateTest, AFailedSendKeepsTheFormAndSendsAgain)
{
    auto screen = open();
    screen->titleField()->setText(QStringLiteral("Goal"));
    screen->rowFields()[0]->setText(QStringLiteral("kr"));
    // Index 2 is read back below as its text, to show that the choice survived the failure.
    screen->quarterBox()->setCurrentIndex(2);
    service.failNext("POST", QStringLiteral("/v1/work/goals"), 500);
    screen->sendButton()->click();
    // Right after the click the request is in flight and the button is off, so the form cannot be
    // sent twice.
    EXPECT_TRUE(screen->isSending());
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    ASSERT_TRUE(runUntil([&] { return !screen->isSending(); }));
    EXPECT_TRUE(screen->errorLabel()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(), s("전송 중 오류가 발생했습니다. 다시 시도해 주세요."));
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Goal"));
    EXPECT_EQ(rowTexts(*screen), QStringList{QStringLiteral("kr")});
    EXPECT_EQ(screen->quarterBox()->currentText(), QStringLiteral("2026 Q3"));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/goal/create"));
    ASSERT_TRUE(screen->sendButton()->isEnabled());
    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/me/goals"); }));
    EXPECT_EQ(sentBodies().size(), 2);
    // The retry sends exactly the same bytes as the failed attempt.
    EXPECT_EQ(sentBodies()[0], sentBodies()[1]);
}

TEST_F(GoalCreateTest, TheTitleCountsCharactersAsSeenAndWaitsForComposition)
{
    auto screen = open();
    QLineEdit *title = screen->titleField();
    title->setFocus();
    // ㅎ → 하 → 한 while composing: not yet text; then committed.
    goalPreedit(title, s("ㅎ"));
    goalPreedit(title, s("하"));
    EXPECT_EQ(title->text(), QString());
    goalCommit(title, s("한"));
    goalPreedit(title, s("글"));
    goalCommit(title, s("글"));
    EXPECT_EQ(title->text(), s("한글"));
    // The counter counts only the two committed syllables; the preedit text never counted toward
    // it.
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("2/120"));

    // An emoji with its skin tone is one character; the 121st is refused.
    title->setText(QString(118, QChar(0xAC00)) + s("👍🏽"));
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("119/120"));
    // end(false) moves the cursor to the end without selecting, so the typed letters are appended.
    title->end(false);
    // Typing two letters at 119: the first reaches 120 and the second is refused, which the check
    // on how the text ends confirms.
    QTest::keyClicks(title, QStringLiteral("ab"));
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("120/120"));
    EXPECT_TRUE(title->text().endsWith(s("👍🏽a")));
    // Text committed through the input method is refused at the limit as well.
    goalCommit(title, s("한"));
    EXPECT_EQ(screen->counterLabel()->text(), QStringLiteral("120/120"));
}

TEST_F(GoalCreateTest, KeepingADraftSendsNothingAndStays)
{
    auto screen = open();
    // Without a stored draft, no offer is shown.
    EXPECT_TRUE(screen->draftOffer()->isHidden());
    screen->titleField()->setText(QStringLiteral("Later"));
    screen->keepDraftButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), s("임시 저장됨"));
    // A picture for review, beside the test executable.
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_goal_create.png"))));
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(1500));
    // Keeping a draft leaves the form filled and the screen open, and sends no goal.
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Later"));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/goal/create"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/goals")), 0);
}

TEST_F(GoalCreateTest, CloseAndEscapeLeaveWithoutSending)
{
    auto screen = open();
    screen->titleField()->setText(QStringLiteral("x"));
    screen->closeButton()->click();
    // Close pops back to the goals list even with a title typed. The route is then pushed again so
    // Escape can be tried on a fresh screen.
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me/goals"));
    nav.push(QStringLiteral("/work/goal/create"));
    auto again = open();
    QTest::keyClick(again.get(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me/goals"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/goals")), 0);
}

namespace {

// The same screens over a real local database in a folder of its own.
class GoalDraftTest : public GoalCreateTest {
protected:
    // This is called from SetUp, so dir already exists, and the database file lives in that
    // temporary folder. The same credential store goes to both the database and the container. The
    // fixture keeps both pointers so the test can flush the database and read its file.
    TestContainerParts parts() override
    {
        credentials = std::make_shared<InMemoryCredentialStore>();
        path = dir.filePath(QStringLiteral("local.sqlite3"));
        database = std::make_shared<LocalDatabase>(localDatabaseOptions(path), credentials);
        TestContainerParts p;
        p.credentials = credentials;
        p.localDatabase = database;
        return p;
    }
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<InMemoryCredentialStore> credentials;
    std::shared_ptr<LocalDatabase> database;
};

} // namespace

TEST_F(GoalDraftTest, TheDraftIsSealedOfferedBackAndGoneAfterASend)
{
    const QString secret = s("비밀 목표 Q3 매출");
    {
        auto screen = open();
        screen->titleField()->setText(secret);
        screen->addRowButton()->click();
        screen->rowFields()[1]->setText(QStringLiteral("kr two"));
        screen->quarterBox()->setCurrentIndex(3);
        screen->keepDraftButton()->click();
        ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    }
    // Flushing writes pending data to the file, so the raw bytes checked below are what is stored
    // on disk.
    runTask(database->flush());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Neither the title's UTF-8 bytes nor the row text appear anywhere in the raw file.
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    EXPECT_FALSE(bytes.contains("kr two"));

    auto screen = open();
    EXPECT_EQ(screen->titleField()->text(), QString()); // offered, not imposed
    ASSERT_TRUE(screen->draftOffer()->isVisible());
    screen->restoreButton()->click();
    EXPECT_FALSE(screen->draftOffer()->isVisible());
    EXPECT_EQ(screen->titleField()->text(), secret);
    // The empty first row comes back as an empty row: the draft keeps blank rows, while the send
    // drops them.
    EXPECT_EQ(rowTexts(*screen), (QStringList{QString(), QStringLiteral("kr two")}));
    EXPECT_EQ(screen->quarterBox()->currentText(), QStringLiteral("2026 Q4"));

    screen->sendButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/me/goals"); }));
    // After a successful send the store holds no draft, and a new screen offers none.
    EXPECT_FALSE(runTask(goalDraftStoreProvider(*member.c)->load()).has_value());
    nav.push(QStringLiteral("/work/goal/create"));
    auto next = open();
    EXPECT_TRUE(next->draftOffer()->isHidden());
}

namespace {

// A device store that cannot write: the screen must not say the draft was kept.
class UnwritableGoalStore final : public KeyValueStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    // The co_return makes this function a coroutine. The throw is therefore stored in the task and
    // raised when the screen awaits the write, not when write is called.
    QCoro::Task<> write(QString, QString) override
    {
        throw LocalDatabaseError(QStringLiteral("disk full"));
        co_return;
    }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString) override { co_return QList<KeyValueEntry>{}; }
};

class GoalDraftUnwritableTest : public GoalCreateTest {
protected:
    TestContainerParts parts() override
    {
        TestContainerParts p;
        p.localDatabase = std::make_shared<UnwritableGoalStore>();
        return p;
    }
};

} // namespace

TEST_F(GoalDraftUnwritableTest, ADraftThatWasNotKeptIsNotCalledKept)
{
    auto screen = open();
    screen->titleField()->setText(QStringLiteral("Later"));
    screen->keepDraftButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    // The write failure gives its own toast instead of the success one, and the typed title stays.
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), s("임시 저장하지 못했어요."));
    EXPECT_EQ(screen->titleField()->text(), QStringLiteral("Later"));
}

TEST(GoalDraftRecord, ReadsOnlyItsOwnShape)
{
    const GoalDraft draft{QStringLiteral("t"), {QStringLiteral("a"), QString()}, QStringLiteral("2026 Q1")};
    // A draft read back from its own JSON compares equal to the original.
    EXPECT_EQ(GoalDraft::fromJson(draft.toJson()), draft);
    // The rejected shapes, in order, are: not an object, no title, an unknown v, a key result that
    // is not a string, and a quarter that is not a string. Each must throw FormatError.
    for (const char *bad :
         {R"([])", R"({"v":1,"key_results":[]})", R"({"v":2,"title":"t","key_results":[]})",
          R"({"v":1,"title":"t","key_results":[1]})", R"({"v":1,"title":"t","key_results":[],"quarter":3})"})
        EXPECT_THROW(GoalDraft::fromJson(parseJson(bad)), FormatError) << bad;
    // A whitespace title and whitespace rows with no quarter count as blank; a quarter alone is
    // enough to make a draft non-blank.
    EXPECT_TRUE((GoalDraft{QStringLiteral("  "), {QStringLiteral(" ")}, std::nullopt}).isBlank());
    EXPECT_FALSE((GoalDraft{QString(), {}, QStringLiteral("2026 Q1")}).isBlank());
}
