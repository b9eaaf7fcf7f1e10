// The assistant's built-in tools on the fake service as the work login, and whole
// turns in which each vendor's scripted model uses them.
#include "../crypto/native_lib_support.h"
#include "../work/work_fixture.h"
#include "ai/tools/publish_tool.h"
#include "ai/tools/todo_tool.h"
#include "fake_publish.h"
#include "fake_todos.h"
#include "todos/publish_service.h"
#include "todos/work_todos_api_service.h"
#include "tool_fixture.h"

#include <QRegularExpression>

namespace velto::test {
namespace {

// Fixture that puts a client logged into work on the fake service, named member, on top of the
// orchestrator fixture. Tests use that fixture's service, orchestrator, policy, history and
// toolContainer members directly.
class AssistantToolsTest : public OrchestratorTest {
protected:
    void SetUp() override
    {
        // Called before the base SetUp, so the base fixture and the work client below are built
        // only after it.
        ensureCoreLibInstance();
        OrchestratorTest::SetUp();
        // Tools run against member.c unless a test passes another container.
        member = makeWorkClient(service);
    }

    // Runs one tool call to completion with args parsed as JSON and the fixed call id "call_1".
    // When in is null, the call runs in the work member's container. Otherwise it runs in the
    // given container, such as a stranger's container with no work login.
    ToolResult invoke(const McpTool &tool, const char *args, AppContainer *in = nullptr)
    {
        return runTask(
            tool.invoke(ToolCall{"call_1", tool.name(), parseJson(args)}, ToolContext(in ? *in : *member.c)));
    }
    QList<WorkTodo> listed() { return runTask(workTodosApiServiceProvider(*member.c)->listTodos()); }
    FakeTodos &todos() { return service.state<FakeTodos>(); }
    FakePublish &intents() { return service.state<FakePublish>(); }
    // Gathers the JSON bodies of every POST to the publish-intents path that the fake service
    // recorded, in the order they were sent.
    QList<Json> publishBodies()
    {
        QList<Json> out;
        for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/publish-intents")))
            out << r.json();
        return out;
    }

    WorkClient member;
};

TEST_F(AssistantToolsTest, TodoListAnswersIdTitleAndWireStatusInTheClientsOrder)
{
    const TodoListTool tool;
    EXPECT_EQ(invoke(tool, "{}"), ToolResult{ToolOk{parseJson(R"({"todos":[]})")}});

    const auto client = workTodosApiServiceProvider(*member.c);
    const WorkTodo first = runTask(client->createTodo(QStringLiteral("보고서 쓰기")));
    const WorkTodo second = runTask(client->createTodo(QStringLiteral("회의 준비")));
    // Only the second to-do changes state, so the two differ in wire status: "open" for the first
    // and "in_progress" for the second.
    runTask(client->patchTodo(second.id, TodoStatus::inProgress));
    // An unknown argument is accepted and ignored. The answer lists both to-dos in creation order
    // with id, title and status.
    const ToolResult result = invoke(tool, R"({"ignored":true})");
    const Json expected{
        {"todos", Json::array({Json{{"id", ss(first.id)}, {"title", "보고서 쓰기"}, {"status", "open"}},
                               Json{{"id", ss(second.id)}, {"title", "회의 준비"}, {"status", "in_progress"}}})}};
    EXPECT_EQ(result, ToolResult{ToolOk{expected}});

    // Without a work login the client has no bearer: the model is told, nothing throws.
    const auto stranger = makeTestContainer(service);
    EXPECT_EQ(invoke(tool, "{}", stranger.get()), ToolResult{ToolError{"할 일을 불러오지 못했어요."}});
}

TEST_F(AssistantToolsTest, TodoCreateTrimsRefusesEmptyAndWrongTypedTitlesWithoutARequest)
{
    const TodoCreateTool tool;
    struct Case {
        const char *args;
        QString error;
    };
    // A title that is blank after trimming, missing or null gets the empty-title text. A number or
    // an array gets the wrong-type text instead.
    const QList<Case> refused{
        {R"({"title":"   "})", "제목이 비어 있어요."},
        {R"({})", "제목이 비어 있어요."},
        {R"({"title":null})", "제목이 비어 있어요."},
        {R"({"title":5})", "제목은 글자로 보내 주세요."},
        {R"({"title":["회의"]})", "제목은 글자로 보내 주세요."},
    };
    for (const Case &c : refused)
        EXPECT_EQ(invoke(tool, c.args), ToolResult{ToolError{c.error}}) << c.args;
    // No refused call stored anything on the fake service.
    EXPECT_TRUE(todos().todos.isEmpty());

    // The surrounding spaces in "  회의 준비 " are trimmed before sending, so the stored title and the
    // returned title are both "회의 준비".
    const ToolResult made = invoke(tool, R"({"title":"  회의 준비 "})");
    ASSERT_EQ(listed().size(), 1);
    const WorkTodo stored = listed().front();
    EXPECT_EQ(stored.title, "회의 준비");
    EXPECT_EQ(made, (ToolResult{ToolOk{Json{{"id", ss(stored.id)}, {"title", "회의 준비"}}}}));

    const auto stranger = makeTestContainer(service);
    // Creating without a work login returns the add-failure text as a ToolError rather than
    // throwing.
    EXPECT_EQ(invoke(tool, R"({"title":"회의"})", stranger.get()), ToolResult{ToolError{"할 일을 추가하지 못했어요."}});
}

TEST_F(AssistantToolsTest, PublishNeedsAWorkSessionAndAPlatformListBeforeAnyRequest)
{
    const PublishCreateIntentTool tool;
    const auto stranger = makeTestContainer(service);
    EXPECT_EQ(invoke(tool, R"({"platform":5})", stranger.get()), ToolResult{ToolError{"Work 세션이 필요해요."}})
        << "the session is checked before the arguments";
    // An empty list and a missing platform both count as no platform. The later bare string is
    // refused as the wrong type instead.
    EXPECT_EQ(invoke(tool, R"({"platform":[]})"), ToolResult{ToolError{"플랫폼을 하나 이상 골라 주세요."}});
    EXPECT_EQ(invoke(tool, R"({})"), ToolResult{ToolError{"플랫폼을 하나 이상 골라 주세요."}});
    EXPECT_EQ(invoke(tool, R"({"platform":"youtube"})"), ToolResult{ToolError{"플랫폼은 글자 목록으로 보내 주세요."}});
}

TEST_F(AssistantToolsTest, PublishSendsTargetsInOrderWithAFreshKeyPerInvocation)
{
    const PublishCreateIntentTool tool;
    // The caption and hashtags given here do not appear in the body compared below: only the
    // targets and, when given, schedule_at are sent.
    const ToolResult first = invoke(tool, R"({"platform":["tiktok","youtube"],"caption":"안 보냄","hashtags":["a"]})");
    const ToolResult again = invoke(tool, R"({"platform":["instagram"],"schedule_at":"2026-12-20T09:00:00Z"})");
    // Both invocations use "call_1" from invoke, yet two intents were made, so the key does not
    // come from the call id.
    ASSERT_EQ(intents().intents.size(), 2) << "the same call id twice still makes two intents";
    // A successful publish answers deferred, carrying the id of the intent the fake stored, rather
    // than ok.
    EXPECT_EQ(first, ToolResult{ToolDeferred{qs(intents().intents[0].record["id"].get<std::string>())}});
    EXPECT_EQ(again, ToolResult{ToolDeferred{qs(intents().intents[1].record["id"].get<std::string>())}});

    QList<Json> bodies = publishBodies();
    ASSERT_EQ(bodies.size(), 2);
    // Each idempotency key must be exactly 32 lowercase hex characters.
    const QRegularExpression hex32("^[0-9a-f]{32}$");
    for (const Json &body : bodies)
        EXPECT_TRUE(hex32.match(qs(body["idempotency_key"].get<std::string>())).hasMatch()) << dumpJson(body).data();
    EXPECT_NE(bodies[0]["idempotency_key"], bodies[1]["idempotency_key"]);
    EXPECT_NE(bodies[0]["idempotency_key"], "call_1");
    // The keys differ on every call, so they are removed before the rest of each body is compared
    // as exact JSON text. Targets keep the order of the platform list, and schedule_at is present
    // only when it was passed.
    bodies[0].erase("idempotency_key");
    bodies[1].erase("idempotency_key");
    EXPECT_EQ(dumpJson(bodies[0]), R"({"targets":[{"platform":"tiktok"},{"platform":"youtube"}]})");
    EXPECT_EQ(dumpJson(bodies[1]), R"({"targets":[{"platform":"instagram"}],"schedule_at":"2026-12-20T09:00:00Z"})");

    // The publish screens' client lists what the tool made.
    const QList<PublishIntentDto> listed = runTask(publishServiceProvider(*member.c)->listIntents());
    // The first intent keeps both of its targets, with youtube second as it was sent.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].targets.size(), 2);
    EXPECT_EQ(listed[0].targets[1].platform, "youtube");
}

TEST_F(AssistantToolsTest, PublishFailuresAreTheirTwoTexts)
{
    const PublishCreateIntentTool tool;
    const char *args = R"({"platform":["youtube"]})";
    // A 500 reply maps to the failure text that carries the server hint.
    service.failNext("POST", QStringLiteral("/v1/publish-intents"), 500, R"({"detail":"boom"})");
    EXPECT_EQ(invoke(tool, args), ToolResult{ToolError{"발행 초안을 만들지 못했어요 (서버 확인)."}});
    // A 200 reply holding only a state field, and a 200 with an empty body, both map to the plain
    // failure text.
    service.failNext("POST", QStringLiteral("/v1/publish-intents"), 200, R"({"state":"draft"})");
    EXPECT_EQ(invoke(tool, args), ToolResult{ToolError{"발행 초안을 만들지 못했어요."}});
    service.failNext("POST", QStringLiteral("/v1/publish-intents"), 200, "");
    EXPECT_EQ(invoke(tool, args), ToolResult{ToolError{"발행 초안을 만들지 못했어요."}});
    // A non-string inside the platform list, or a numeric schedule_at, is refused before any
    // request is made.
    EXPECT_EQ(invoke(tool, R"({"platform":["youtube",3]})"),
              ToolResult{ToolError{"플랫폼은 글자 목록으로 보내 주세요."}});
    EXPECT_EQ(invoke(tool, R"({"platform":["youtube"],"schedule_at":20261220})"),
              ToolResult{ToolError{"예약 시각은 ISO8601 글자로 보내 주세요."}});
    // Neither the three failed posts nor the refused arguments left an intent on the fake.
    EXPECT_TRUE(intents().intents.isEmpty());
}

// Each vendor's model lists the to-dos, asks to create one (approved here) and answers.
TEST_F(AssistantToolsTest, EachVendorsModelListsCreatesATodoAndStartsAPublishIntent)
{
    // Sets the base fixture's toolContainer to the work member's container before any turn runs.
    toolContainer = member.c.get();
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        // Each vendor iteration resets the captured model bodies, the fake's to-dos and intents,
        // the recorded requests and the approval policy. Every vendor therefore starts from the
        // same empty state.
        v.fake->bodies.clear();
        todos().todos.clear();
        intents().intents.clear();
        service.clearRequests();
        policy = std::make_shared<ApprovalPolicy>();
        const FakeModelVendor model = modelVendorOf(v);
        const QString title = QStringLiteral("%1 회의록 정리").arg(QLatin1String(v.name));
        // Four scripted replies: list, create with the vendor-specific title, publish to youtube,
        // then a final answer. The offered tools come from the container's registry.
        const TurnRecord turn =
            runTurn(v,
                    {fakeModelToolCalls(model, {{"call_list", "todo.list"}}),
                     fakeModelToolCalls(model, {{"call_make", "todo.create",
                                                 QString::fromUtf8(dumpJson(Json{{"title", ss(title)}}))}}),
                     fakeModelToolCalls(model, {{"call_post", "publish.create_intent", R"({"platform":["youtube"]})"}}),
                     fakeModelAnswer(model, {"추가하고 초안도 만들었어요"})},
                    toolRegistryProvider(*member.c)->tools());
        EXPECT_EQ(turn.asked, (QStringList{"todo.create", "publish.create_intent"})) << "listing asks nothing";
        ASSERT_EQ(turn.results.size(), 3);
        EXPECT_EQ(turn.results[0].second, ToolResult{ToolOk{parseJson(R"({"todos":[]})")}});
        // Only the last reply yields text, and the turn ends with endTurn.
        EXPECT_EQ(turn.items.filter(QStringLiteral("text(")), QStringList{"text(추가하고 초안도 만들었어요)"});
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");

        // The to-do reached the service sealed, and the to-do client reads it titled.
        ASSERT_EQ(todos().todos.size(), 1);
        // The stored record's JSON dump does not contain the title's UTF-8 bytes, yet listed()
        // returns the title, so the conversion happens in the client.
        EXPECT_FALSE(dumpJson(todos().todos.front().record).contains(title.toUtf8()));
        ASSERT_EQ(listed().size(), 1);
        EXPECT_EQ(listed().front().title, title);
        EXPECT_EQ(turn.results[1].second,
                  (ToolResult{ToolOk{Json{{"id", ss(listed().front().id)}, {"title", ss(title)}}}}));

        // The intent, made with a key of its own, is what the publish list shows.
        const QList<PublishIntentDto> shown = runTask(publishServiceProvider(*member.c)->listIntents());
        ASSERT_EQ(shown.size(), 1);
        // The publish result is deferred, with the same id that the publish list shows.
        EXPECT_EQ(turn.results[2].second, ToolResult{ToolDeferred{shown.front().id}});
        const QList<Json> posted = publishBodies();
        ASSERT_EQ(posted.size(), 1);
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$")
                        .match(qs(posted.front()["idempotency_key"].get<std::string>()))
                        .hasMatch());

        // One model request per scripted reply. Request 0 offers the tools, request 2 follows the
        // create result, and request 3 follows the publish result.
        ASSERT_EQ(v.fake->bodies.size(), 4);
        EXPECT_TRUE(dumpJson(v.fake->bodies[0]).contains("publish.create_intent"))
            << "the registry's tools are offered";
        EXPECT_TRUE(dumpJson(v.fake->bodies[2]).contains(ss(listed().front().id))) << "the created id goes back";
        EXPECT_TRUE(dumpJson(v.fake->bodies[3]).contains(ss(shown.front().id))) << "the started job goes back";
    }
}

TEST_F(AssistantToolsTest, AMistypedArgumentIsAnErrorTheModelCanCorrect)
{
    const VendorUnderTest v = anthropic();
    // Returns the same outcome for every call without looking at the tool or the call.
    const auto ask = [](std::shared_ptr<const McpTool>, ToolCall) -> QCoro::Task<ToolApprovalOutcome> {
        co_return ToolApprovalOutcome{true, false};
    };
    for (const FakeStream &reply :
         {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "todo.create", R"({"title":5})"}}),
          fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_2", "todo.create", R"({"title":"다섯"})"}}),
          fakeModelAnswer(FakeModelVendor::anthropic, {"고쳐서 추가했어요"})})
        v.fake->scripts.append(reply);
    // Runs the orchestrator directly, with nullptr in place of a per-result callback.
    const auto items =
        describeAll(runTask(collectItems(orchestrator.run(ToolContext(*member.c), v.creds, history, modelOf(v), nullptr,
                                                          policy, v.provider, toolRegistryProvider(*member.c), ask))));
    EXPECT_EQ(items.last(), "stop(endTurn)");
    // Three requests: after the first failed call, after the corrected call, and one more for the
    // answer.
    ASSERT_EQ(v.fake->bodies.size(), 3);
    // The third message of the second request holds the first call's result: the wrong-type text,
    // flagged is_error.
    const Json &first = v.fake->bodies[1]["messages"][2]["content"][0];
    EXPECT_EQ(first["content"], "제목은 글자로 보내 주세요.");
    EXPECT_EQ(first["is_error"], true);
    ASSERT_EQ(listed().size(), 1);
    // The corrected second call stores exactly one to-do, under the fixed title.
    EXPECT_EQ(listed().front().title, "다섯");
}

// Google names a call by its tool, so both calls carry one id; each still makes its
// own intent, which the approval asked about every time.
TEST_F(AssistantToolsTest, TwoPublishCallsOfAGoogleModelMakeTwoIntentsEachApproved)
{
    const VendorUnderTest v = google();
    for (const FakeStream &reply :
         {fakeModelToolCalls(FakeModelVendor::google, {{"", "publish.create_intent", R"({"platform":["youtube"]})"}}),
          fakeModelToolCalls(FakeModelVendor::google, {{"", "publish.create_intent", R"({"platform":["tiktok"]})"}}),
          fakeModelAnswer(FakeModelVendor::google, {"초안 두 개를 만들었어요"})})
        v.fake->scripts.append(reply);
    int asked = 0;
    // Counts every approval request. The returned outcome is the same each time.
    const auto ask = [&asked](std::shared_ptr<const McpTool>, ToolCall) -> QCoro::Task<ToolApprovalOutcome> {
        ++asked;
        co_return ToolApprovalOutcome{true, true};
    };
    QStringList results;
    const auto items = describeAll(runTask(collectItems(orchestrator.run(
        ToolContext(*member.c), v.creds, history, modelOf(v),
        [&results](const ToolCall &call, const ToolResult &result) {
            results << call.id + QLatin1Char(' ') + describeToolResult(result);
        },
        policy, v.provider, toolRegistryProvider(*member.c), ask))));
    EXPECT_EQ(items.last(), "stop(endTurn)");
    EXPECT_EQ(asked, 2) << "an irreversible tool always asks, remember or not";
    ASSERT_EQ(intents().intents.size(), 2);
    // Both results carry "call_0", an id given by the call's place within its own reply, yet each
    // points to a different intent.
    EXPECT_EQ(results,
              (QStringList{"call_0 deferred(" + qs(intents().intents[0].record["id"].get<std::string>()) + ")",
                           "call_0 deferred(" + qs(intents().intents[1].record["id"].get<std::string>()) + ")"}))
        << "each reply names its one call by its place";
    const QList<Json> bodies = publishBodies();
    ASSERT_EQ(bodies.size(), 2);
    // Two posts with two distinct idempotency keys, even though the call ids match.
    EXPECT_NE(bodies[0]["idempotency_key"], bodies[1]["idempotency_key"]);
    // The quotes are escaped because the status appears inside a JSON-encoded string in the third
    // request.
    EXPECT_TRUE(dumpJson(v.fake->bodies[2]).contains(R"(\"status\":\"started\")")) << "the model hears of the job";
}

// The model the standalone fake puts behind its vendors picks the tool from the question.
TEST_F(AssistantToolsTest, TheFakesOwnModelChoosesToolsFromTheQuestion)
{
    // Installs the fake's own models, so the turns below pass no scripted replies ({}) and the
    // model answers from the question alone.
    installScriptedToolModels(service);
    toolContainer = member.c.get();
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        todos().todos.clear();
        policy = std::make_shared<ApprovalPolicy>();
        // Each question replaces the history, so each turn sees only that one user message.
        history = {userSays(QStringLiteral("할 일 추가: 장보기"))};
        const TurnRecord made = runTurn(v, {}, toolRegistryProvider(*member.c)->tools());
        ASSERT_EQ(made.results.size(), 1);
        EXPECT_EQ(made.results[0].first.name, "todo.create");
        EXPECT_EQ(made.asked, QStringList{"todo.create"});
        // The fake model's two-part text after it receives a tool result, joined without a
        // separator.
        EXPECT_EQ(made.items.filter(QStringLiteral("text(")).join(QString()),
                  "text(도구 결과를 받았어요. )text(더 필요한 일이 있으면 말씀해 주세요.)");
        ASSERT_EQ(listed().size(), 1);
        EXPECT_EQ(listed().front().title, "장보기");

        history = {userSays(QStringLiteral("할 일 보여줘"))};
        const TurnRecord shown = runTurn(v, {}, toolRegistryProvider(*member.c)->tools());
        ASSERT_EQ(shown.results.size(), 1);
        // Listing returns the to-do just created, with status open and the id that listed() reads.
        EXPECT_EQ(describeToolResult(shown.results[0].second),
                  R"(ok({"todos":[{"id":")" + listed().front().id + R"(","title":"장보기","status":"open"}]}))");

        history = {userSays(QStringLiteral("안녕"))};
        EXPECT_TRUE(runTurn(v, {}, toolRegistryProvider(*member.c)->tools()).results.isEmpty())
            << "anything else is the vendor's plain reply";
    }
}

} // namespace
} // namespace velto::test
