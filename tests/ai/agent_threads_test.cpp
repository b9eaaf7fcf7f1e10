// The agent's thread list reached by its route against the fake bridge: tiles in the
// service's order, the location a tile opens, the empty and failed states; and the
// rows of a thread as history and live events meet.
#include "agent_fixture.h"
#include "ai/ui/agent_thread_model.h"
#include "ai/ui/agent_threads_screen.h"
#include "ai/ui/ai_honesty_footer.h"
#include "model_check.h"
#include "widget_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

using AgentThreadsTest = AgentScreensFixture;

// Turns one event written in the service's JSON form into the DTO the model reads, so each case
// below states its event as the wire would carry it.
JobEventDto agentEvent(const char *json) { return JobEventDto::fromJson(Json::parse(json)); }

} // namespace

// Three threads go into the fake agent, two of them the work account's, and the listing must keep
// only those two in the order they were added. The first id holds a slash and a space, and its
// label holds an ampersand and a percent sign, so the route has to carry both through path and
// query unchanged.
TEST_F(AgentThreadsTest, TilesOpenTheirThreadWithTheIdAsOneSegment)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t/1 x"), 0, QStringLiteral("publisher"));
    // Setting display_label on the stored record makes the tile show it; the second thread has
    // none, and its tile falls back to its id, t2.
    agent().thread(QStringLiteral("t/1 x"))->record["display_label"] = "Q&A 발행 100%";
    agent().addThread(me, QStringLiteral("t2"));
    // This thread belongs to another account, so the row count of two below shows that the listing
    // filters by owner.
    agent().addThread(QStringLiteral("someone-else"), QStringLiteral("t3"));
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/ai"));
    auto screen = open<AgentThreadsScreen>(*c, nav, QStringLiteral("/work/ai/agent"));
    ASSERT_TRUE(screen);
    checkModel(screen->model());
    ASSERT_TRUE(runUntil([&] { return !screen->isLoading(); }));
    ASSERT_EQ(screen->model()->rowCount(), 2);
    EXPECT_EQ(screen->model()->index(0).data(Qt::DisplayRole), "Q&A 발행 100%");
    EXPECT_EQ(screen->model()->index(0).data(AgentThreadListModel::KindRole), "publisher");
    EXPECT_EQ(screen->model()->index(1).data(Qt::DisplayRole), "t2");
    // With rows present the stack shows the list page, not the empty page.
    EXPECT_EQ(screen->stack()->currentWidget(), screen->list());
    // The grab is written beside the test binary; a failed save fails the test.
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ai_agent_threads.png"))));

    // Enter on the current tile opens it; the route reads the id and the label back as they were.
    screen->list()->setFocus();
    // Return acts on the current tile, so the index is set before the key is sent.
    screen->list()->setCurrentIndex(screen->model()->index(0));
    QTest::keyClick(screen->list(), Qt::Key_Return);
    // The whole id comes back as one path parameter, so the slash was carried as part of the id
    // rather than read as a separator.
    EXPECT_EQ(nav.currentPage()->match.pathParams.value(QStringLiteral("threadId")), "t/1 x");
    EXPECT_EQ(nav.currentPage()->match.query.value(QStringLiteral("label")), "Q&A 발행 100%");
}

// No thread is added, so the first load finds nothing and the empty page shows its ordinary title
// and hint.
TEST_F(AgentThreadsTest, EmptyAndFailedListings)
{
    auto c = client();
    NavigatorModel nav;
    nav.start(QStringLiteral("/work/ai"));
    auto screen = open<AgentThreadsScreen>(*c, nav, QStringLiteral("/work/ai/agent"));
    ASSERT_TRUE(screen);
    ASSERT_TRUE(runUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->emptyTitle()->text(), "아직 작업 기록이 없어요");
    EXPECT_TRUE(
        visibleTexts(screen.get())
            .contains(QStringLiteral("AI가 초안을 만들거나 발행을 준비하면\n여기에서 진행 상황을 확인할 수 있어요.")));
    // Who reads the agent's work: the service's worker, not this device.
    EXPECT_TRUE(visibleTexts(screen.get()).contains(AiHonestyFooter::textFor(QStringLiteral("AI 워커"), false)));

    // A failed listing names itself where there is nothing to show.
    service.failNext("GET", QStringLiteral("/v1/agent/bot-threads"), 500);
    // runTask drives the refresh to completion, so the title can be read straight afterwards.
    runTask(screen->refresh());
    EXPECT_EQ(screen->emptyTitle()->text(), "작업 목록을 불러오지 못했어요.");

    // Threads already shown stay through a failed refresh, without a message.
    agent().addThread(workAccount(*c), QStringLiteral("t1"));
    // A successful refresh first puts one row on screen, so the failure that follows has something
    // to keep.
    runTask(screen->refresh());
    ASSERT_EQ(screen->model()->rowCount(), 1);
    // failNext arms a failure for the next matching request only; the refresh just below consumes
    // it.
    service.failNext("GET", QStringLiteral("/v1/agent/bot-threads"), 500);
    runTask(screen->refresh());
    EXPECT_EQ(screen->model()->rowCount(), 1);
    // The list page stays current: the failure neither emptied the model nor switched to the empty
    // page with its error title.
    EXPECT_EQ(screen->stack()->currentWidget(), screen->list());
}

// Each case maps one progress event to its state text and its percent text. Progress 0 shows no
// percent, a missing to_state reads as running, done at 100 shows no percent, an error_code
// replaces the generic error text, and the paused case shows its own label.
TEST(AgentThreadRows, ProgressAndMessageTexts)
{
    const struct {
        const char *json;
        const char *text;
        const char *percent;
    } cases[] = {
        {R"({"event_type":"progress","to_state":"running","progress":0})", "진행 중", ""},
        {R"({"event_type":"progress","to_state":"running","progress":40})", "진행 중", "40%"},
        {R"({"event_type":"progress","progress":40})", "진행 중", "40%"},
        {R"({"event_type":"progress","to_state":"done","progress":100})", "완료", ""},
        {R"({"event_type":"progress","to_state":"error","error_code":"quota"})", "quota", ""},
        {R"({"event_type":"progress","to_state":"error"})", "오류", ""},
        {R"({"event_type":"progress","to_state":"cancelled"})", "취소됨", ""},
        {R"({"event_type":"progress","to_state":"needs_approval"})", "승인 대기", ""},
        {R"({"event_type":"progress","to_state":"queued"})", "대기 중", ""},
        {R"({"event_type":"progress","to_state":"paused","label":"잠시 멈춤"})", "잠시 멈춤", ""},
    };
    for (const auto &c : cases) {
        const AgentThreadItem item = AgentThreadItem::fromEvent(agentEvent(c.json));
        EXPECT_EQ(item.kind, "progress");
        // The JSON is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(AgentThreadModel::progressText(item), QString::fromUtf8(c.text)) << c.json;
        EXPECT_EQ(AgentThreadModel::percentText(item), QString::fromUtf8(c.percent)) << c.json;
    }
    // A bot_message with render info and no text of its own becomes a message row with a generic
    // notice text.
    const AgentThreadItem info =
        AgentThreadItem::fromEvent(agentEvent(R"({"event_type":"bot_message","render":"info"})"));
    EXPECT_EQ(info.kind, "message");
    EXPECT_EQ(AgentThreadModel::messageText(info), "알림");
    // An approval that arrives as a history event is drawn as an approval row. Because it has no
    // risk_tier field, riskTier stays empty instead of taking a default, and its label becomes the
    // summary label.
    const AgentThreadItem approval = AgentThreadItem::fromEvent(
        agentEvent(R"({"event_type":"approval_requested","job_id":"j","approval_id":"a","label":"발행"})"));
    EXPECT_TRUE(approval.isDrawnApproval());
    EXPECT_TRUE(approval.fromHistory);
    EXPECT_EQ(approval.riskTier, std::nullopt);
    EXPECT_EQ(approval.summaryLabel, "발행");
}

// Live events appended between beginHistory and setHistory must merge with the history when it
// arrives. A row counts as the same row when it has the same job and event number, or the same
// approval id.
TEST(AgentThreadRows, LiveRowsMergeWithTheHistoryWithoutDuplicates)
{
    AgentThreadModel model;
    checkModel(&model);
    model.beginHistory();
    // Arrive while the history is read: one the history holds, one it does not yet.
    AgentJobProgressEvent held;
    held.jobId = QStringLiteral("j1");
    held.eventSeq = 2;
    held.state = QStringLiteral("running");
    AgentJobProgressEvent newer = held;
    newer.eventSeq = 3;
    newer.progress = 60;
    AgentApprovalRequestEvent request;
    request.jobId = QStringLiteral("j1");
    request.approvalId = QStringLiteral("a1");
    request.riskTier = QStringLiteral("irreversible");
    request.riskTierSent = true;
    request.summaryLabel = QStringLiteral("영상 발행");
    // The three distinct live rows are accepted; the repeated request is refused because its
    // approval id is already present.
    EXPECT_TRUE(model.append(AgentThreadItem::fromProgress(held)));
    EXPECT_TRUE(model.append(AgentThreadItem::fromProgress(newer)));
    EXPECT_TRUE(model.append(AgentThreadItem::fromApprovalRequest(request)));
    EXPECT_FALSE(model.append(AgentThreadItem::fromApprovalRequest(request)));

    // Of these four events, j1 seq 2 matches the held live event and the a1 approval matches the
    // live request. j2 seq 2 shares only the number with j1, so it stays a separate row.
    model.setHistory({agentEvent(R"({"event_seq":1,"job_id":"j1","event_type":"progress","to_state":"queued"})"),
                      agentEvent(R"({"event_seq":2,"job_id":"j1","event_type":"progress","to_state":"running"})"),
                      agentEvent(R"({"event_seq":2,"job_id":"j2","event_type":"bot_message","label":"다른 작업"})"),
                      agentEvent(R"({"event_seq":4,"job_id":"j1","event_type":"approval_requested",
                                     "approval_id":"a1","label":"발행"})")});
    // The four history rows plus live seq 3, which the history lacks, give 4 + 1 = 5; history rows
    // come first and the unmatched live row follows them.
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.item(0).eventSeq, 1);
    EXPECT_EQ(model.item(2).jobId, "j2");
    // The approval the history holds keeps the tier its live request named.
    EXPECT_EQ(model.item(3).approvalId, "a1");
    EXPECT_EQ(model.item(3).riskTier, "irreversible");
    // The merged approval row carries the live request's data, so it no longer counts as a history
    // row.
    EXPECT_FALSE(model.item(3).fromHistory);
    EXPECT_EQ(model.item(4).eventSeq, 3);
    // rowOfApproval finds the a1 row by its approval id, which puts it at row 3.
    EXPECT_EQ(model.rowOfApproval(QStringLiteral("a1")), 3);

    // After the history, a repeated live event adds nothing; one without a number always adds.
    EXPECT_FALSE(model.append(AgentThreadItem::fromProgress(newer)));
    AgentBotMessageEvent unnumbered;
    // An event with no number cannot be matched to an existing row, so each append adds a row: 5 +
    // 2 = 7.
    EXPECT_TRUE(model.append(AgentThreadItem::fromBotMessage(unnumbered)));
    EXPECT_TRUE(model.append(AgentThreadItem::fromBotMessage(unnumbered)));
    EXPECT_EQ(model.rowCount(), 7);
}
