// End to end over the fake service: the service's agent reports a job's progress,
// a bot message and an irreversible step to both devices of one member; one device
// approves through the step-up, the service records one decision, and the other
// device's card turns decided.
#include "agent_fixture.h"
#include "ai/ui/agent_thread_model.h"
#include "ai/ui/agent_thread_view_screen.h"
#include "ai/ui/approval_bubble.h"
#include "ui/widgets/message_list_view.h"
#include "ui/widgets/velto_alert_dialog.h"

#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

using AgentEndToEndTest = AgentScreensFixture;

// Repaints the list viewport before each lookup and polls until the screen reports a bubble for
// the approval; it returns null if runUntil gives up.
ApprovalBubble *agentE2eCard(AgentThreadViewScreen &screen, const QString &approvalId)
{
    ApprovalBubble *found = nullptr;
    runUntil([&] {
        screen.list()->viewport()->repaint();
        found = screen.bubble(approvalId);
        return found != nullptr;
    });
    return found;
}

} // namespace

TEST_F(AgentEndToEndTest, AnApprovalOnOneDeviceTurnsTheCardOnTheOther)
{
    // Both clients share one credential store, so the second loads the logins the first registered
    // and acts as another device of the same member.
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    auto a = client(credentials);
    auto b = client(credentials, true);
    const QString member = workAccount(*a);
    ASSERT_EQ(workAccount(*b), member);
    // The thread starts with no events, so the three frames pushed below are the only rows in
    // either view.
    agent().addThread(member, QStringLiteral("publisher-1"), 0, QStringLiteral("publisher"));
    agent().approvals.insert(QStringLiteral("ap-1"), FakeAgentApproval{member, QStringLiteral("job-9"),
                                                                       agentFixtureJson(R"({"status":"pending"})")});

    NavigatorModel navA;
    NavigatorModel navB;
    navA.start(QStringLiteral("/work/ai/agent"));
    navB.start(QStringLiteral("/work/ai/agent"));
    // The label query parameter is percent-decoded into the view's title, as the title check below
    // shows.
    auto viewA =
        open<AgentThreadViewScreen>(*a, navA, QStringLiteral("/work/ai/agent/publisher-1?label=%EB%B0%9C%ED%96%89"));
    auto viewB =
        open<AgentThreadViewScreen>(*b, navB, QStringLiteral("/work/ai/agent/publisher-1?label=%EB%B0%9C%ED%96%89"));
    ASSERT_TRUE(viewA && viewB);
    EXPECT_EQ(viewA->title(), "발행");
    ASSERT_TRUE(runUntil([&] { return !viewA->isLoading() && !viewB->isLoading(); }));

    // The expected return of 2 is one delivery to each device's open socket.
    EXPECT_EQ(pushAgentJobProgress(service, member, agentFixtureJson(R"({"job_id":"job-9","bot_thread_id":"publisher-1",
                                                        "state":"running","progress":30,"event_seq":1})")),
              2);
    pushAgentBotMessage(service, member,
                        agentFixtureJson(R"({"job_id":"job-9","bot_thread_id":"publisher-1","render":"result",
                                             "label":"영상 초안을 만들었어요","event_seq":2})"));
    pushAgentApprovalRequest(service, member,
                             agentFixtureJson(R"({"job_id":"job-9","bot_thread_id":"publisher-1","approval_id":"ap-1",
                                                  "risk_tier":"irreversible","requires_step_up":true,
                                                  "summary_label":"유튜브에 공개 발행"})"));
    // Both views must hold the progress row, the bot message and the approval request before any
    // card is looked up.
    ASSERT_TRUE(runUntil([&] { return viewA->model()->rowCount() == 3 && viewB->model()->rowCount() == 3; }));
    EXPECT_EQ(viewA->model()->index(1).data(Qt::DisplayRole), "영상 초안을 만들었어요");

    ApprovalBubble *cardA = agentE2eCard(*viewA, QStringLiteral("ap-1"));
    ApprovalBubble *cardB = agentE2eCard(*viewB, QStringLiteral("ap-1"));
    ASSERT_TRUE(cardA && cardB);
    // An irreversible step with requires_step_up does not send on click: it opens a dialog whose
    // confirm button starts the local check counted by authenticator->prompts.
    cardA->approveButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(viewA.get()) != nullptr; }));
    VeltoAlertDialog::current(viewA.get())->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return cardA->shownDecision() == std::optional<QString>(QStringLiteral("approved")); }));
    EXPECT_EQ(authenticator->prompts, 1);
    // Only device A's confirmed approval reached the service, and the fake accepted it.
    ASSERT_EQ(agent().decisions.size(), 1);
    EXPECT_TRUE(agent().decisions[0].accepted);
    EXPECT_EQ(agent().decisions[0].body.value("decision", std::string()), "approved");
    // Device B never decided, so its card can only turn through the resolved frame, and the
    // decision count stays at one afterwards.
    ASSERT_TRUE(runUntil([&] { return cardB->shownDecision() == std::optional<QString>(QStringLiteral("approved")); }));
    EXPECT_EQ(agent().decisions.size(), 1);
}
