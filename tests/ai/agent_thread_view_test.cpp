// A thread's view reached by its route against the fake bridge: history and live
// rows of this thread only, history approvals that cannot be decided before their
// status is known, the step-up before an irreversible step, a decision that could
// not be stored, decisions made elsewhere, long histories, and the work space
// coming back.
#include "agent_fixture.h"
#include "ai/ui/agent_thread_model.h"
#include "ai/ui/agent_thread_view_screen.h"
#include "ai/ui/agent_threads_screen.h"
#include "ai/ui/approval_bubble.h"
#include "model_check.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Adds a navigator and helpers that open a thread by its route, find approval cards, count
// decisions and drive the step-up dialog.
class AgentThreadViewTest : public AgentScreensFixture {
protected:
    std::unique_ptr<AgentThreadViewScreen> openThread(AppContainer &c, const QString &id, const QString &label)
    {
        // Builds the location with threadLocation from a record holding only id and label, so the
        // route is the one the thread list produces.
        BotThreadDto t;
        t.id = id;
        t.displayLabel = label;
        auto screen = open<AgentThreadViewScreen>(c, nav, AgentThreadsScreen::threadLocation(t));
        if (screen) {
            checkModel(screen->model());
            // Waits until loading ends so each test starts with the history already in the model.
            EXPECT_TRUE(runUntil([&] { return !screen->isLoading(); }));
        }
        return screen;
    }
    // The card of an approval once it is on screen.
    static ApprovalBubble *card(AgentThreadViewScreen &screen, const QString &approvalId)
    {
        ApprovalBubble *found = nullptr;
        runUntil([&] {
            screen.list()->viewport()->repaint();
            found = screen.bubble(approvalId);
            return found != nullptr;
        });
        return found;
    }
    int decisionsFor(const QString &approvalId)
    {
        int n = 0;
        // Counts every recorded decision for the id, accepted or not.
        for (const FakeAgentDecision &d : service.state<FakeAgent>().decisions)
            n += d.approvalId == approvalId ? 1 : 0;
        return n;
    }
    // Approves through the step-up dialog, confirming it or not.
    static void approveWithStepUp(AgentThreadViewScreen &screen, ApprovalBubble *b, bool confirm)
    {
        b->approveButton()->click();
        // The dialog appears asynchronously after the click, so the helper polls for it before
        // choosing confirm or cancel.
        ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&screen) != nullptr; }));
        VeltoAlertDialog *d = VeltoAlertDialog::current(&screen);
        (confirm ? d->actionButton() : d->cancelButton())->click();
    }

    NavigatorModel nav;
};

} // namespace

TEST_F(AgentThreadViewTest, HistoryAndLiveRowsOfThisThreadOnly)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t 1"), 2);
    // addThread gives two events and a third bot_message is appended, so the history shows three
    // rows and the last one shows its label.
    agent()
        .thread(QStringLiteral("t 1"))
        ->events.push_back(agentFixtureJson(
            R"({"event_seq":3,"job_id":"job-1","event_type":"bot_message","render":"result","label":"초안 완성"})"));
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t 1"), QStringLiteral("Q&A 봇 #1"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Q&A 봇 #1");
    ASSERT_EQ(screen->model()->rowCount(), 3);
    EXPECT_EQ(screen->model()->index(2).data(Qt::DisplayRole), "초안 완성");

    // A frame for another thread adds no row to this view.
    pushAgentJobProgress(service, me,
                         agentFixtureJson(R"({"job_id":"j2","bot_thread_id":"other","state":"done","event_seq":9})"));
    pushAgentJobProgress(service, me,
                         agentFixtureJson(R"({"job_id":"j2","bot_thread_id":"t 1","state":"running","progress":40,
                                              "event_seq":4})"));
    // The bot message has event_seq 5, and the identical frame pushed after it adds no second row.
    pushAgentBotMessage(service, me, agentFixtureJson(R"({"bot_thread_id":"t 1","render":"info","event_seq":5})"));
    // The same event again (a repeated frame) shows once.
    pushAgentBotMessage(service, me, agentFixtureJson(R"({"bot_thread_id":"t 1","render":"info","event_seq":5})"));
    // A resolved frame for an approval not shown here adds no row.
    pushAgentApprovalResolved(service, me, agentFixtureJson(R"({"approval_id":"elsewhere","decision":"approved"})"));
    ASSERT_TRUE(runUntil([&] { return screen->model()->rowCount() >= 5; }));
    // Waiting for at least five rows, then spinning, gives late or duplicate frames time to land
    // before the exact count is required.
    spin(50);
    ASSERT_EQ(screen->model()->rowCount(), 5);
    // A running progress frame renders its state label with its percentage.
    EXPECT_EQ(screen->model()->index(3).data(Qt::DisplayRole), "진행 중 40%");
    EXPECT_EQ(screen->model()->index(4).data(Qt::DisplayRole), "알림");

    // With nothing in it, the thread says so.
    auto empty = openThread(*c, agent().addThread(me, QStringLiteral("t2")), QString());
    ASSERT_TRUE(empty);
    // A thread with no events shows the empty label instead of rows.
    EXPECT_EQ(empty->emptyLabel()->text(), "아직 진행 내역이 없어요");
    EXPECT_TRUE(empty->emptyLabel()->isVisible());
}

TEST_F(AgentThreadViewTest, HistoryApprovalsWaitForTheirStatus)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t"), 1);
    // Without a tier; decided already; one whose fetch fails once.
    agent().addHistoryApproval(QStringLiteral("t"), QStringLiteral("job-1"), QStringLiteral("a-notier"),
                               QStringLiteral("자료 올리기"), agentFixtureJson(R"({"summary_label":"자료 올리기"})"));
    // The already decided approval carries its tier and an approved status in the stored JSON.
    agent().addHistoryApproval(QStringLiteral("t"), QStringLiteral("job-1"), QStringLiteral("a-done"),
                               QStringLiteral("이미 승인"),
                               agentFixtureJson(R"({"risk_tier":"reversible_local","status":"approved"})"));
    // Delaying the next approval fetch keeps one card unresolved long enough to check that it
    // offers no decision.
    service.delayNext("GET", QStringLiteral("/v1/agent/jobs/:jobId/approvals/:approvalId"), 400);
    // Only the next single fetch answers 500, and which card it hits depends on fetch order, so
    // the helper below handles a failure on either card.
    service.failNext("GET", QStringLiteral("/v1/agent/jobs/:jobId/approvals/:approvalId"), 500, {}, 1);
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t"), QStringLiteral("t"));
    ASSERT_TRUE(screen);
    ApprovalBubble *notier = card(*screen, QStringLiteral("a-notier"));
    ASSERT_TRUE(notier);
    // Until its status is known the card offers no decision.
    EXPECT_NE(notier->readiness(), ApprovalBubble::Readiness::ready);
    EXPECT_FALSE(notier->approveButton()->isVisibleTo(notier) && notier->approveButton()->isEnabled());

    // One fetch fails: its card offers a retry, which fetches again.
    bool retried = false;
    // Clicks retry on any card it finds failed, then keeps polling until that card is ready;
    // retried records that the failure path was exercised.
    const auto settled = [&](const QString &id) {
        return runUntil([&] {
            ApprovalBubble *b = card(*screen, id);
            if (b && b->readiness() == ApprovalBubble::Readiness::failed) {
                EXPECT_TRUE(b->retryButton()->isVisibleTo(b));
                b->retryButton()->click();
                retried = true;
            }
            return b && b->readiness() == ApprovalBubble::Readiness::ready;
        });
    };
    ASSERT_TRUE(settled(QStringLiteral("a-notier")));
    ASSERT_TRUE(settled(QStringLiteral("a-done")));
    // One of the two cards must have hit the 500 and been retried.
    EXPECT_TRUE(retried);
    ApprovalBubble *ready = card(*screen, QStringLiteral("a-notier"));
    ASSERT_EQ(ready->readiness(), ApprovalBubble::Readiness::ready);
    // A tier the service did not name counts as the strictest one.
    EXPECT_EQ(ready->riskTier(), "irreversible");
    // Once ready, the card without a tier offers approval.
    EXPECT_TRUE(ready->approveButton()->isEnabled());

    // An approval already decided in history shows its decision as soon as it is ready.
    EXPECT_EQ(card(*screen, QStringLiteral("a-done"))->shownDecision(), "approved");
    screen->list()->viewport()->repaint();
    // Repaints the list and saves a screenshot next to the test binary; a failed save fails the
    // expectation.
    EXPECT_TRUE(screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ai_agent_thread_view.png"))));
}

TEST_F(AgentThreadViewTest, AnIrreversibleStepIsApprovedOnlyThroughTheStepUp)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t"));
    // The fake holds a1 as pending, so a decision sent for it is recorded against this account.
    agent().approvals.insert(QStringLiteral("a1"),
                             FakeAgentApproval{me, QStringLiteral("j1"), agentFixtureJson(R"({"status":"pending"})")});
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t"), QStringLiteral("t"));
    ASSERT_TRUE(screen);
    pushAgentApprovalRequest(service, me, agentFixtureJson(R"({"job_id":"j1","bot_thread_id":"t","approval_id":"a1",
                                                  "risk_tier":"irreversible","summary_label":"영상 발행"})"));
    ApprovalBubble *b = card(*screen, QStringLiteral("a1"));
    ASSERT_TRUE(b);

    // "취소" in the dialog, then a local check that answers no: nothing is sent.
    approveWithStepUp(*screen, b, false);
    // Cancel sends nothing; the spin gives any stray request time to arrive before it would be
    // counted.
    spin(50);
    authenticator->answer = ScriptedAuthenticator::Answer::No;
    approveWithStepUp(*screen, b, true);
    // Confirming with the check answering No still prompts once, yet neither a decision nor a
    // shown result follows.
    ASSERT_TRUE(runUntil([&] { return authenticator->prompts == 1; }));
    spin(50);
    EXPECT_EQ(decisionsFor(QStringLiteral("a1")), 0);
    EXPECT_EQ(b->shownDecision(), std::nullopt);
    // After the refused check the approve button stays enabled, so the member can try again.
    EXPECT_TRUE(b->approveButton()->isEnabled());

    authenticator->answer = ScriptedAuthenticator::Answer::Yes;
    // With the check answering Yes, confirming sends exactly one decision and the card shows
    // approved.
    approveWithStepUp(*screen, b, true);
    ASSERT_TRUE(runUntil([&] { return b->shownDecision() == std::optional<QString>(QStringLiteral("approved")); }));
    EXPECT_EQ(decisionsFor(QStringLiteral("a1")), 1);
    // The screen also keeps the decision under the approval's id.
    EXPECT_EQ(screen->knownDecision(QStringLiteral("a1")), "approved");
}

TEST_F(AgentThreadViewTest, AFailedDecisionSaysSoAndCanBeRetried)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t"));
    agent().approvals.insert(QStringLiteral("a1"),
                             FakeAgentApproval{me, QStringLiteral("j1"), agentFixtureJson(R"({"status":"pending"})")});
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t"), QStringLiteral("t"));
    ASSERT_TRUE(screen);
    pushAgentApprovalRequest(service, me, agentFixtureJson(R"({"job_id":"j1","bot_thread_id":"t","approval_id":"a1",
                                                  "risk_tier":"reversible_local","summary_label":"메모 정리"})"));
    ApprovalBubble *b = card(*screen, QStringLiteral("a1"));
    ASSERT_TRUE(b);
    // Only the next decision POST answers 503; a reversible tier lets reject send at once, without
    // a dialog.
    service.failNext("POST", QStringLiteral("/v1/agent/jobs/:jobId/approvals/:approvalId"), 503);
    b->rejectButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoToast::current(screen.get()) != nullptr; }));
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), "결정을 저장하지 못했어요.");
    // The failure toast stays for 4000 ms.
    EXPECT_EQ(VeltoToast::current(screen.get())->duration(), std::chrono::milliseconds(4000));
    // Once the card is no longer busy it shows no decision, so the failure leaves the approval
    // open.
    ASSERT_TRUE(runUntil([&] { return !b->isBusy(); }));
    EXPECT_EQ(b->shownDecision(), std::nullopt);

    // The second click goes through because failNext covered only one POST.
    b->rejectButton()->click();
    ASSERT_TRUE(runUntil([&] { return b->shownDecision() == std::optional<QString>(QStringLiteral("rejected")); }));
}

TEST_F(AgentThreadViewTest, ADecisionMadeElsewhereTurnsTheCard)
{
    auto c = client();
    const QString me = workAccount(*c);
    agent().addThread(me, QStringLiteral("t"), 3);
    agent().addHistoryApproval(QStringLiteral("t"), QStringLiteral("job-1"), QStringLiteral("a1"),
                               QStringLiteral("발행"), agentFixtureJson(R"({"risk_tier":"irreversible"})"));
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t"), QStringLiteral("t"));
    ASSERT_TRUE(screen);
    // The card must be ready before the resolved frame is pushed, so the change of state can be
    // seen.
    ASSERT_TRUE(runUntil([&] {
        ApprovalBubble *b = card(*screen, QStringLiteral("a1"));
        return b && b->readiness() == ApprovalBubble::Readiness::ready;
    }));
    ApprovalBubble *b = card(*screen, QStringLiteral("a1"));
    EXPECT_EQ(b->shownDecision(), std::nullopt);
    // The decision made elsewhere is expected to reach this client once, and the card then shows
    // rejected.
    EXPECT_EQ(resolveAgentApprovalElsewhere(service, QStringLiteral("a1"), QStringLiteral("rejected")), 1);
    ASSERT_TRUE(runUntil([&] { return b->shownDecision() == std::optional<QString>(QStringLiteral("rejected")); }));
}

TEST_F(AgentThreadViewTest, ALongHistoryIsReadPastOnePageAndAgainWhenWorkReturns)
{
    auto c = client();
    const QString me = workAccount(*c);
    // 250 history events are more than one 200-event page, so the view has to page to show them
    // all.
    agent().addThread(me, QStringLiteral("t"), 250);
    nav.start(QStringLiteral("/work/ai/agent"));
    auto screen = openThread(*c, QStringLiteral("t"), QStringLiteral("t"));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->model()->rowCount(), 250);
    // The last row is item 249 with sequence 250, so paging kept the order and lost nothing.
    EXPECT_EQ(screen->model()->item(249).eventSeq, 250);

    // Away in the life space, the work socket is closed and events are missed.
    activeSpaceProvider(*c).set(VeltoSpace::Life);
    // Event 251 is added while Life is active and no frame is pushed, so only a reload can show
    // it.
    agent()
        .thread(QStringLiteral("t"))
        ->events.push_back(agentFixtureJson(R"({"event_seq":251,"job_id":"job-1","event_type":"progress",
                                               "to_state":"done"})"));
    bool reloaded = false;
    // Connected before switching back, so the reload's loaded signal cannot be missed.
    QObject::connect(screen.get(), &AgentThreadViewScreen::loaded, screen.get(), [&] { reloaded = true; });
    // Returning to Work reloads the history, which adds the done event as row 250.
    activeSpaceProvider(*c).set(VeltoSpace::Work);
    ASSERT_TRUE(runUntil([&] { return reloaded; }));
    EXPECT_EQ(screen->model()->rowCount(), 251);
    EXPECT_EQ(screen->model()->index(250).data(Qt::DisplayRole), "완료");

    // A closed view hears nothing more.
    screen.reset();
    // With no assertion, the test passes as long as the frame that arrives after the screen is
    // gone causes no crash.
    pushAgentJobProgress(service, me, agentFixtureJson(R"({"job_id":"j","bot_thread_id":"t","event_seq":300})"));
    spin(50);
}
