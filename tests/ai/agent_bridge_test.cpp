// The agent bridge client against the fake service: records with absent keys, the
// work login's bearer whatever space is active, paging through long threads, two
// decisions with two keys, and the live agent frames of the work account.
#include "ai/agent_bridge_service.h"
#include "ai/ai_store_providers.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_account.h"
#include "fake_agent.h"
#include "foundation/api_exception.h"
#include "foundation/ws_client.h"
#include "run_task.h"
#include "test_container.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

Json agentJson(const char *text) { return Json::parse(text); }

// Fixture that starts the fake service with every fake route installed, builds registered clients
// against it, and counts the agent requests the service has recorded.
class AgentBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The ASSERT aborts the test when the service cannot start, so no client is ever built
        // against a service that is not listening.
        ASSERT_TRUE(service.start());
        // Every test depends on these routes, including the /v1/agent paths that agentRequests
        // counts.
        installAllFakeRoutes(service);
    }
    // A client with a life login and, unless told otherwise, a work login; the
    // active space stays life.
    std::unique_ptr<AppContainer> client(bool withWork = true)
    {
        // Each call builds a fresh container wired to the same fake service, so clients in one
        // test share the service's state but not their sessions.
        auto c = makeTestContainer(service);
        // The keypair is generated and awaited before registerAccount, which creates the life
        // login.
        runTask(ffiKeypairServiceProvider(*c)->generateKeypair());
        runTask(authServiceProvider(*c)->registerAccount());
        // switchTo is awaited through runTask, so the work session already exists when the
        // container is returned.
        if (withWork)
            runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
        return c;
    }
    // Dereferences the work session without checking it, so it is only called on clients built
    // with a work login.
    static AuthSession workOf(AppContainer &c) { return *spaceSessionServiceProvider(c)->workSession(); }
    // The fake agent's threads, approvals and decisions live inside the service, so whatever a
    // test adds here is what the bridge's requests see.
    FakeAgent &agent() { return service.state<FakeAgent>(); }
    int agentRequests() const
    {
        // Counts every recorded request whose path starts with /v1/agent, whatever its method, so
        // a zero result shows no agent route was reached at all.
        int n = 0;
        for (const FakeRequest &r : service.requests())
            n += r.path.startsWith(QLatin1String("/v1/agent")) ? 1 : 0;
        return n;
    }

    // A fixture member, so it outlives every client container the test body creates.
    FakeService service;
};

} // namespace

// Record decoding rules: fractional numbers are cut to integers, null or absent keys keep their
// defaults, and a value of the wrong JSON type throws FormatError.
TEST(AgentBridgeRecords, AbsentKeysTakeDefaultsAndMistypedOnesFail)
{
    // 7.0 reads as 7 and 41.9 as 41, so the fraction is dropped rather than rounded; the null
    // detail_ref is handled like an absent key.
    const JobEventDto seven =
        JobEventDto::fromJson(agentJson(R"({"event_seq":7.0,"progress":41.9,"detail_ref":null})"));
    EXPECT_EQ(seven.eventSeq, 7);
    EXPECT_EQ(seven.progress, 41);
    // An empty object must compare equal to a default-constructed record, which relies on the
    // record's equality covering its fields.
    EXPECT_EQ(JobEventDto::fromJson(agentJson("{}")), JobEventDto{});
    // A string timestamp that cannot be read ("x") still gives a default record instead of an
    // error, unlike the mistyped values checked at the end.
    EXPECT_EQ(BotThreadDto::fromJson(agentJson(R"({"last_event_at":"x"})")), BotThreadDto{});
    // job_state alone does not fill approvalStatus, which stays empty.
    EXPECT_EQ(ApprovalDecisionResult::fromJson(agentJson(R"({"job_state":"running"})")).approvalStatus, "");

    // Each row is the input, the expected tier, whether the tier counts as sent, the expected
    // status and the step-up flag; the second and third rows read the same tier and differ only in
    // riskTierSent, which separates a tier the service named from the reversible_local default.
    const struct {
        const char *json;
        const char *tier;
        bool sent;
        const char *status;
        bool stepUp;
    } approvals[] = {
        {"{}", "reversible_local", false, "pending", false},
        {R"({"risk_tier":null,"status":null})", "reversible_local", false, "pending", false},
        {R"({"risk_tier":"reversible_local"})", "reversible_local", true, "pending", false},
        {R"({"risk_tier":"irreversible","status":"approved","requires_step_up":true,"id":"a"})", "irreversible", true,
         "approved", true},
    };
    for (const auto &a : approvals) {
        // Streaming a.json into each expectation tags a failure with the row that caused it.
        const JobApprovalDto read = JobApprovalDto::fromJson(agentJson(a.json));
        EXPECT_EQ(read.riskTier, a.tier) << a.json;
        EXPECT_EQ(read.riskTierSent, a.sent) << a.json;
        EXPECT_EQ(read.status, a.status) << a.json;
        EXPECT_EQ(read.requiresStepUp, a.stepUp) << a.json;
    }
    // The live request frame says as much.
    EXPECT_FALSE(AgentApprovalRequestEvent::fromPayload(agentJson("{}")).riskTierSent);
    EXPECT_TRUE(AgentApprovalRequestEvent::fromPayload(agentJson(R"({"risk_tier":"irreversible"})")).riskTierSent);

    // A quoted number, a numeric id, a boolean progress and a numeric timestamp each throw, and
    // "[]" shows that a non-object is rejected rather than read as an empty record.
    for (const char *bad :
         {R"({"event_seq":"7"})", R"({"job_id":1})", R"({"progress":true})", R"({"created_at":2})", "[]"})
        EXPECT_THROW(JobEventDto::fromJson(agentJson(bad)), FormatError) << bad;
    for (const char *bad : {R"({"risk_tier":3})", R"({"requires_step_up":"yes"})", R"({"expires_at":1})"})
        EXPECT_THROW(JobApprovalDto::fromJson(agentJson(bad)), FormatError) << bad;
    // An array where a string kind is expected throws instead of falling back to the default.
    EXPECT_THROW(BotThreadDto::fromJson(agentJson(R"({"kind":[]})")), FormatError);
}

// Without a work login every bridge call is refused on the client before any request is sent; once
// the login exists, the same bridge object uses it.
TEST_F(AgentBridgeTest, NothingIsSentWithoutAWorkLogin)
{
    auto c = client(false);
    const auto bridge = agentBridgeServiceProvider(*c);
    // Takes a factory instead of a task, so the task is built inside the try and a refusal thrown
    // while building it is caught the same way as one thrown while running it.
    const auto expectRefused = [](auto &&call) {
        try {
            runTask(call());
            ADD_FAILURE() << "sent without a work login";
        } catch (const StateError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Work 세션이 필요해요.");
        }
    };
    expectRefused([&] { return bridge->listBotThreads(); });
    expectRefused([&] { return bridge->listEvents("t"); });
    expectRefused([&] { return bridge->getApproval("j", "a"); });
    expectRefused([&] { return bridge->decideApproval("a", "approved", "j"); });
    // Zero agent requests proves the refusal happened in the client and not as an error answered
    // by the service.
    EXPECT_EQ(agentRequests(), 0);

    // The same service speaks as work once the work login appears: the session is read per request.
    runTask(spaceSessionServiceProvider(*c)->switchTo(VeltoSpace::Work));
    // Setting Life as the active space means the request below can only carry the work bearer if
    // the bridge reads the work session directly, not the active space's session.
    activeSpaceProvider(*c).set(VeltoSpace::Life);
    EXPECT_TRUE(runTask(bridge->listBotThreads()).isEmpty());
    // last() is the listing request just made, so its bearer is the one the bridge chose.
    EXPECT_EQ(service.requests().last().bearer(), workOf(*c).accessToken);
}

TEST_F(AgentBridgeTest, ListsAsTheWorkLoginAndPagesPastTwoHundredEvents)
{
    auto c = client();
    const QString me = workOf(*c).accountId;
    // Confirms the precondition that the work calls below run while Life is the active space.
    ASSERT_EQ(activeSpaceProvider(*c).value(), VeltoSpace::Life);
    // 450 events under an id holding a slash, a space and an ampersand, to exercise paging and
    // query encoding together.
    agent().addThread(me, "bot/1 &x", 450, "publisher");
    agent().addThread(me, "short", 3);
    // A thread of another account must not appear, which is why exactly two threads are expected
    // below.
    agent().addThread(QStringLiteral("someone-else"), "theirs", 2);
    const auto bridge = agentBridgeServiceProvider(*c);

    const QList<BotThreadDto> threads = runTask(bridge->listBotThreads());
    ASSERT_EQ(threads.size(), 2);
    // Fields not named in the designated initializer keep their defaults, so any extra field
    // decoded from the service would break this equality.
    EXPECT_EQ(threads[0], (BotThreadDto{.id = "bot/1 &x", .kind = "publisher", .displayLabel = "bot/1 &x"}));

    // Clears the log so that only the pages of the next listEvents are counted.
    service.clearRequests();
    const QList<JobEventDto> events = runTask(bridge->listEvents("bot/1 &x"));
    ASSERT_EQ(events.size(), 450);
    // Sequence numbers 1 to 450 in order prove no event was skipped or repeated across page
    // boundaries.
    for (int i = 0; i < events.size(); ++i)
        ASSERT_EQ(events[i].eventSeq, i + 1);
    // 450 events with limit 200 take three requests: since_seq 0 returns 1–200, 200 returns
    // 201–400, 400 returns 401–450, and no fourth request follows the 50-event page.
    const QList<FakeRequest> pages = service.requestsTo("GET", "/v1/agent/jobs");
    ASSERT_EQ(pages.size(), 3);
    QStringList since;
    for (const FakeRequest &p : pages) {
        since << p.query.queryItemValue("since_seq");
        EXPECT_EQ(p.query.queryItemValue("limit"), "200");
        // FullyDecoded compares the decoded value, so the raw query may carry the slash, space and
        // ampersand percent-encoded.
        EXPECT_EQ(p.query.queryItemValue("thread_id", QUrl::FullyDecoded), "bot/1 &x");
        EXPECT_EQ(p.bearer(), workOf(*c).accessToken);
    }
    EXPECT_EQ(since, QStringList({"0", "200", "400"}));

    // A service that answers from the start every time gives no duplicates and no endless loop.
    agent().ignoreSinceSeq = true;
    // With since_seq ignored, every page repeats events 1–200; the bridge keeps those 200 once and
    // stops instead of appending duplicates or looping forever.
    EXPECT_EQ(runTask(bridge->listEvents("bot/1 &x")).size(), 200);
    agent().ignoreSinceSeq = false;
    // A 3-event thread fits in a single page.
    EXPECT_EQ(runTask(bridge->listEvents("short")).size(), 3);
    try {
        // The fake answers 404 for another account's thread, and the bridge raises it as an
        // ApiException carrying that status.
        runTask(bridge->listEvents("theirs"));
        ADD_FAILURE() << "another account's thread listed";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 404);
    }
}

// A thread 250 events past the bound is cut at exactly kMaxEvents events, the last one with
// sequence kMaxEvents, using kMaxEvents / kEventPage page requests, so no page is fetched beyond
// the bound.
TEST_F(AgentBridgeTest, ALongThreadStopsAtTheBound)
{
    auto c = client();
    agent().addThread(workOf(*c).accountId, "long", AgentBridgeService::kMaxEvents + 250);
    const QList<JobEventDto> events = runTask(agentBridgeServiceProvider(*c)->listEvents("long"));
    ASSERT_EQ(events.size(), AgentBridgeService::kMaxEvents);
    EXPECT_EQ(events.last().eventSeq, AgentBridgeService::kMaxEvents);
    EXPECT_EQ(service.countTo("GET", "/v1/agent/jobs"),
              AgentBridgeService::kMaxEvents / AgentBridgeService::kEventPage);
}

TEST_F(AgentBridgeTest, ApprovalsReadAndTwoDecisionsSendTwoKeys)
{
    auto c = client();
    const QString me = workOf(*c).accountId;
    // The approval is stored under ids holding a slash and a space, and its JSON names no
    // risk_tier.
    agent().approvals.insert(
        "ap/1",
        {me, "job 1", agentJson(R"({"id":"ap/1","job_id":"job 1","summary_label":"게시","status":"pending"})")});
    const auto bridge = agentBridgeServiceProvider(*c);

    const JobApprovalDto approval = runTask(bridge->getApproval("job 1", "ap/1"));
    EXPECT_EQ(approval.summaryLabel, "게시");
    // With no tier in the stored JSON, the read falls back to reversible_local and records the
    // tier as not sent.
    EXPECT_EQ(approval.riskTier, "reversible_local");
    EXPECT_FALSE(approval.riskTierSent);
    // Each id is percent-encoded as its own path segment (space as %20, slash as %2F), so the
    // slash in ap/1 cannot split the path.
    EXPECT_EQ(service.requests().last().rawPath, "/v1/agent/jobs/job%201/approvals/ap%2F1");

    EXPECT_EQ(runTask(bridge->decideApproval("ap/1", "approved", "job 1")).approvalStatus, "approved");
    // Repeating the same decision is refused by the fake and surfaces as ApiException, yet the
    // fake still records it, which is why two decisions are expected.
    EXPECT_THROW(runTask(bridge->decideApproval("ap/1", "approved", "job 1")), ApiException);
    const QList<FakeAgentDecision> &decisions = agent().decisions;
    ASSERT_EQ(decisions.size(), 2);
    EXPECT_TRUE(decisions[0].accepted);
    EXPECT_FALSE(decisions[1].accepted);
    // Each decision carries a client_decision_key of 32 lowercase hex digits, and the two keys
    // differ, so a repeated decision is sent under a new key rather than the old one.
    const QString first = qs(decisions[0].body["client_decision_key"].get<std::string>());
    const QString second = qs(decisions[1].body["client_decision_key"].get<std::string>());
    const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex32.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(hex32.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
    // A first key of decision and a size of two restrict the body to the decision and its key,
    // with nothing else sent.
    EXPECT_EQ(decisions[0].body.begin().key(), "decision");
    EXPECT_EQ(decisions[0].body.size(), 2U);
    EXPECT_EQ(decisions[0].account, me);
    // Reading the approval again returns the stored decision as its status.
    EXPECT_EQ(runTask(bridge->getApproval("job 1", "ap/1")).status, "approved");
}

// With the work space active and a socket opened on the work token, frames pushed to the work
// account reach the four typed streams in the order they were pushed.
TEST_F(AgentBridgeTest, TheWorkAccountsAgentFramesReachTheFourStreams)
{
    auto c = client();
    activeSpaceProvider(*c).set(VeltoSpace::Work);
    const AuthSession work = workOf(*c);
    // connect returns without waiting, so runUntil polls until the service actually holds a socket
    // for the work account.
    wsClientProvider(*c)->connect(QStringLiteral("work"), work.accessToken);
    ASSERT_TRUE(runUntil([&] { return !service.socketsOfAccount(work.accountId).isEmpty(); }));

    const auto bridge = agentBridgeServiceProvider(*c);
    // Receiver context for the four connections, which are dropped when it is destroyed.
    QObject context;
    QStringList seen;
    std::optional<AgentApprovalRequestEvent> request;
    bridge->jobProgressStream().connect(&context, [&](const AgentJobProgressEvent &e) { seen << "job:" + e.jobId; });
    bridge->botMessageStream().connect(&context,
                                       [&](const AgentBotMessageEvent &e) { seen << "bot:" + e.botThreadId; });
    bridge->approvalRequestStream().connect(&context, [&](const AgentApprovalRequestEvent &e) {
        seen << "approval:" + e.approvalId;
        request = e;
    });
    bridge->approvalResolvedStream().connect(
        &context, [&](const AgentApprovalResolvedEvent &e) { seen << "resolved:" + e.decision; });

    // Expected to report one delivery here, this client's single socket; the end-to-end test gets
    // 2 with two devices.
    EXPECT_EQ(pushAgentJobProgress(service, work.accountId, agentJson(R"({"job_id":"j1","progress":10})")), 1);
    pushAgentBotMessage(service, work.accountId, agentJson(R"({"bot_thread_id":"b1","event_seq":2})"));
    pushAgentApprovalRequest(service, work.accountId, agentJson(R"({"approval_id":"a1","job_id":"j1"})"));
    pushAgentApprovalResolved(service, work.accountId, agentJson(R"({"approval_id":"a1","decision":"approved"})"));
    // Waits for all four deliveries before comparing, because frames arrive asynchronously over
    // the socket.
    ASSERT_TRUE(runUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen, QStringList({"job:j1", "bot:b1", "approval:a1", "resolved:approved"}));
    ASSERT_TRUE(request);
    // A request frame without risk_tier gets the reversible_local default and is marked as not
    // sent, as the decoder test above shows for bare payloads.
    EXPECT_EQ(request->riskTier, "reversible_local");
    EXPECT_FALSE(request->riskTierSent);
}
