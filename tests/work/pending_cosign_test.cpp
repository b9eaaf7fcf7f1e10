// The manager's co-sign list offscreen against the fake service, and the goal card
// it paints: states, per-card signing, the refusal's toast, both lists reloaded.
#include "model_check.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/goal_chat_card.h"
#include "work/ui/pending_cosign_screen.h"
#include "work/work_providers.h"
#include "work_fixture.h"

#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

// Each row pairs a state string and the two card flags with the expected label and action. A draft
// offers CoSign whenever canCoSign is set, whatever the incentive flag. Co-signed and in-progress
// goals show Signed even when incentive-eligible. An unknown state gets the draft's label and no
// action.
TEST(GoalChatCard, StateLabelsAndActions)
{
    const struct {
        const char *state;
        bool canCoSign;
        bool incentive;
        const char *label;
        GoalCardAction action;
    } cases[] = {
        {"draft", true, true, "목표", GoalCardAction::CoSign},
        {"draft", false, false, "목표", GoalCardAction::None},
        {"draft", false, true, "목표", GoalCardAction::Incentive},
        {"co_signed", true, false, "함께 지지중", GoalCardAction::Signed},
        {"in_progress", false, true, "진행중", GoalCardAction::Signed},
        {"self_reported", false, true, "완료 보고", GoalCardAction::Incentive},
        {"acknowledged", false, false, "확인됨", GoalCardAction::None},
        {"settled", false, true, "정산됨", GoalCardAction::Incentive},
        {"weird", false, false, "목표", GoalCardAction::None},
    };
    for (const auto &c : cases) {
        GoalChatCardData card;
        card.title = QStringLiteral("t");
        card.state = QString::fromLatin1(c.state);
        card.canCoSign = c.canCoSign;
        card.incentiveEligible = c.incentive;
        EXPECT_EQ(goalStateLabel(card.state), QString::fromUtf8(c.label)) << c.state;
        EXPECT_EQ(goalCardAction(card), c.action) << c.state;
        // The button rectangle has area only when the action is CoSign; every other action draws
        // no button.
        EXPECT_EQ(goalChatCardButton(card, QRectF(0, 0, 300, 400)).isEmpty(), c.action != GoalCardAction::CoSign);
    }
    // Three key results at most, and no room for absent ones or an absent footnote.
    GoalChatCardData card;
    card.title = QStringLiteral("목표");
    card.state = QStringLiteral("draft");
    // This baseline height is for a card with a title and state only, with no key results and no
    // footnote.
    const int bare = goalChatCardHeight(card, 300);
    card.keyResults = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const int three = goalChatCardHeight(card, 300);
    // A fourth and fifth key result add no height, so the card draws at most three.
    card.keyResults << QStringLiteral("d") << QStringLiteral("e");
    EXPECT_EQ(goalChatCardHeight(card, 300), three);
    EXPECT_GT(three, bare);
    // Adding a footnote adds height, so an absent footnote takes no room.
    card.footnote = QStringLiteral("2026 Q3");
    EXPECT_GT(goalChatCardHeight(card, 300), three);
    // The spoken state comes from goalStateLabel, which returns the same text as the title here.
    EXPECT_EQ(goalChatCardSpoken(card), QStringLiteral("목표 카드: 목표, 상태: 목표"));
    // The button's spoken text embeds the goal title.
    EXPECT_EQ(coSignButtonSpoken(QStringLiteral("매출")), QStringLiteral("함께 지지하기 — 매출 목표 공동서명"));
}

// There are two clients on one service. Mapping the member to the manager in the fake is what puts
// the member's goals in the manager's co-sign list.
class PendingCoSignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service);
        manager = makeWorkClient(service);
        service.state<FakeWork>().managerOf[member.id()] = manager.id();
    }
    // Creates a goal as the member and blocks in runTask until the service answers; when a quarter
    // is given, it becomes the card's footnote.
    TeamGoal write(const QString &title, std::optional<QString> quarter = std::nullopt)
    {
        return runTask(workGoalsApiServiceProvider(*member.c)->createGoal(title, {}, quarter));
    }
    // The screen is opened on the manager's client with no navigator; these tests never navigate.
    std::unique_ptr<PendingCoSignScreen> open()
    {
        auto screen = std::make_unique<PendingCoSignScreen>(*manager.c, nullptr);
        checkModel(screen->model());
        screen->resize(420, 800);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return screen->face() != QLatin1String("loading"); }));
        return screen;
    }
    FakeService service;
    WorkClient member, manager;
};

// Three answers are checked: an empty list, a 200 whose body is JSON null (shown as empty, not as
// an error), and a 500 (shown as error).
TEST_F(PendingCoSignTest, EmptyNullAndFailedLists)
{
    auto empty = open();
    EXPECT_EQ(empty->face(), QStringLiteral("empty"));
    empty.reset();
    service.failNext("GET", QStringLiteral("/v1/work/goals/pending-cosign"), 200, "null");
    EXPECT_EQ(open()->face(), QStringLiteral("empty"));
    service.failNext("GET", QStringLiteral("/v1/work/goals/pending-cosign"), 500);
    EXPECT_EQ(open()->face(), QStringLiteral("error"));
}

TEST_F(PendingCoSignTest, SigningACardReloadsBothListsAndARefusalToasts)
{
    // The list keeps the writing order, so row 0 is "first", the only goal with a quarter.
    const TeamGoal first = write(QStringLiteral("첫 목표"), QStringLiteral("2026 Q3"));
    const TeamGoal second = write(QStringLiteral("둘째 목표"));
    // The member's goals list is alive too: it reloads after the signature.
    AsyncProvider<QList<TeamGoal>> &mine = myGoalsProvider(*manager.c);
    // This provider lives on the manager's client and is loaded first, so the reload that follows
    // a signature can be seen as an extra GET.
    runTask(mine.settled());
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("list"));
    ASSERT_EQ(screen->model()->rowCount(), 2);
    const QModelIndex top = screen->model()->index(0);
    EXPECT_EQ(top.data(PendingCoSignModel::CardRole).value<GoalChatCardData>().footnote, QStringLiteral("2026 Q3"));
    EXPECT_FALSE(screen->model()->index(1).data(PendingCoSignModel::CardRole).value<GoalChatCardData>().footnote);
    // The row's spoken text is the card's text, then ". ", then the co-sign button's text.
    EXPECT_EQ(top.data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("목표 카드: 첫 목표, 상태: 목표. 함께 지지하기 — 첫 목표 목표 공동서명"));

    // The card loses its action at once; a second press sends nothing more.
    service.delayNext("POST", QStringLiteral("/v1/work/goals/:id/cosign"), 150);
    // delayNext holds this POST for 150 ms, so the second press below arrives while the first is
    // still in flight.
    screen->coSign(0);
    // canCoSign drops before the service answers, so the card loses its button at once.
    EXPECT_FALSE(top.data(PendingCoSignModel::CardRole).value<GoalChatCardData>().canCoSign);
    screen->coSign(0);
    // Taken after the presses but before the answer, so any growth comes from the reload that
    // follows a successful signature.
    const int myReads = service.countTo("GET", QStringLiteral("/v1/work/goals"));
    // The signed goal leaves the list, so the row count falls from 2 to 1.
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() == 1; }));
    // Two presses produced exactly one POST for the first goal.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/goals/") + first.id + QStringLiteral("/cosign")), 1);
    EXPECT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/work/goals")) > myReads; }));

    // A refusal: the toast, the action back, nothing reloaded.
    const int pendingReads = service.countTo("GET", QStringLiteral("/v1/work/goals/pending-cosign"));
    // The refusal is a 403 with a detail body, on a route pattern that matches any goal id.
    service.failNext("POST", QStringLiteral("/v1/work/goals/:id/cosign"), 403, R"({"detail":"not_manager"})");
    screen->list()->setFocus();
    screen->list()->setCurrentIndex(screen->model()->index(0));
    // Pressing Return on the focused card signs it, the same as coSign.
    QTest::keyClick(screen->list(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), QStringLiteral("서명 중 오류가 발생했습니다."));
    // The refusal toast stays up for 4000 ms.
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(4000));
    // After the failure, the card gets its co-sign action back.
    EXPECT_TRUE(screen->model()->index(0).data(PendingCoSignModel::CardRole).value<GoalChatCardData>().canCoSign);
    // A refusal reloads nothing: the pending-list read count is unchanged.
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/goals/pending-cosign")), pendingReads);
    // The remaining row is the second goal, which shows that the first was really removed earlier.
    EXPECT_EQ(screen->model()->index(0).data(PendingCoSignModel::GoalIdRole).toString(), second.id);
}

TEST_F(PendingCoSignTest, ALaterStateShowsSignedWithoutAnAction)
{
    const TeamGoal goal = write(QStringLiteral("진행 목표"));
    auto screen = open();
    // The fake lists only drafts, so the state is changed here and the next pending answer is
    // replaced by hand below.
    service.state<FakeWork>().setState(goal.id, QStringLiteral("in_progress"));
    // The fake lists drafts only; a service that lists a later state is shown as signed.
    service.failNext("GET", QStringLiteral("/v1/work/goals/pending-cosign"), 200,
                     QByteArray(R"([{"id":")") + goal.id.toUtf8() +
                         R"(","title":"진행 목표","agreement_state":"in_progress"}])");
    // Invalidating the loader makes the already open screen fetch again, and it picks up the
    // replaced answer without being reopened.
    invalidateWorkLoader(*manager.c, pendingCoSignProviderKey);
    ASSERT_TRUE(runUntil([&] {
        return screen->model()->rowCount() == 1 && screen->model()->goals()[0].agreementState == GoalState::InProgress;
    }));
    const auto card = screen->model()->index(0).data(PendingCoSignModel::CardRole).value<GoalChatCardData>();
    // The card shows an in-progress goal under the co_signed state string, so its action comes out
    // as Signed.
    EXPECT_EQ(card.state, QStringLiteral("co_signed"));
    EXPECT_EQ(goalCardAction(card), GoalCardAction::Signed);
    // Pressing co-sign on a signed card sends no request.
    screen->coSign(0);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/goals/") + goal.id + QStringLiteral("/cosign")), 0);
}
