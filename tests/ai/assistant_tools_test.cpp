// The assistant's built-in tools on the fake service as the work login, and whole
// turns in which each vendor's scripted model uses them.
#include "../crypto/native_lib_support.h"
#include "../work/work_fixture.h"
#include "ai/tools/publish_tool.h"
#include "ai/tools/todo_tool.h"
#include "fake_todos.h"
#include "todos/work_todos_api_service.h"
#include "tool_fixture.h"

#include <QRegularExpression>

namespace velto::test {
namespace {

class AssistantToolsTest : public OrchestratorTest {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        OrchestratorTest::SetUp();
        member = makeWorkClient(service);
    }

    ToolResult invoke(const McpTool &tool, const char *args, AppContainer *in = nullptr)
    {
        return runTask(
            tool.invoke(ToolCall{"call_1", tool.name(), parseJson(args)}, ToolContext(in ? *in : *member.c)));
    }
    QList<WorkTodo> listed() { return runTask(workTodosApiServiceProvider(*member.c)->listTodos()); }
    FakeTodos &todos() { return service.state<FakeTodos>(); }

    WorkClient member;
};

TEST_F(AssistantToolsTest, TodoListAnswersIdTitleAndWireStatusInTheClientsOrder)
{
    const TodoListTool tool;
    EXPECT_EQ(invoke(tool, "{}"), ToolResult{ToolOk{parseJson(R"({"todos":[]})")}});

    const auto client = workTodosApiServiceProvider(*member.c);
    const WorkTodo first = runTask(client->createTodo(QStringLiteral("보고서 쓰기")));
    const WorkTodo second = runTask(client->createTodo(QStringLiteral("회의 준비")));
    runTask(client->patchTodo(second.id, TodoStatus::inProgress));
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
    const QList<Case> refused{
        {R"({"title":"   "})", "제목이 비어 있어요."},
        {R"({})", "제목이 비어 있어요."},
        {R"({"title":null})", "제목이 비어 있어요."},
        {R"({"title":5})", "제목은 글자로 보내 주세요."},
        {R"({"title":["회의"]})", "제목은 글자로 보내 주세요."},
    };
    for (const Case &c : refused)
        EXPECT_EQ(invoke(tool, c.args), ToolResult{ToolError{c.error}}) << c.args;
    EXPECT_TRUE(todos().todos.isEmpty());

    const ToolResult made = invoke(tool, R"({"title":"  회의 준비 "})");
    ASSERT_EQ(listed().size(), 1);
    const WorkTodo stored = listed().front();
    EXPECT_EQ(stored.title, "회의 준비");
    EXPECT_EQ(made, (ToolResult{ToolOk{Json{{"id", ss(stored.id)}, {"title", "회의 준비"}}}}));

    const auto stranger = makeTestContainer(service);
    EXPECT_EQ(invoke(tool, R"({"title":"회의"})", stranger.get()), ToolResult{ToolError{"할 일을 추가하지 못했어요."}});
}

TEST_F(AssistantToolsTest, PublishNeedsAWorkSessionAndAPlatformListBeforeAnyRequest)
{
    const PublishCreateIntentTool tool;
    const auto stranger = makeTestContainer(service);
    EXPECT_EQ(invoke(tool, R"({"platform":5})", stranger.get()), ToolResult{ToolError{"Work 세션이 필요해요."}})
        << "the session is checked before the arguments";
    EXPECT_EQ(invoke(tool, R"({"platform":[]})"), ToolResult{ToolError{"플랫폼을 하나 이상 골라 주세요."}});
    EXPECT_EQ(invoke(tool, R"({})"), ToolResult{ToolError{"플랫폼을 하나 이상 골라 주세요."}});
    EXPECT_EQ(invoke(tool, R"({"platform":"youtube"})"), ToolResult{ToolError{"플랫폼은 목록으로 보내 주세요."}});
}

TEST_F(AssistantToolsTest, IdempotencyKeysAreFreshHex)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString key = newPublishIdempotencyKey();
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 50);
}

// Each vendor's model lists the to-dos, asks to create one (approved here) and answers.
TEST_F(AssistantToolsTest, EachVendorsModelListsThenCreatesATodoSealedOnTheService)
{
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        todos().todos.clear();
        policy = std::make_shared<ApprovalPolicy>();
        const FakeModelVendor model = modelVendorOf(v);
        const QString title = QStringLiteral("%1 회의록 정리").arg(QLatin1String(v.name));
        TurnRecord turn;
        {
            for (const FakeStream &reply :
                 {fakeModelToolCalls(model, {{"call_list", "todo.list"}}),
                  fakeModelToolCalls(
                      model, {{"call_make", "todo.create", QString::fromUtf8(dumpJson(Json{{"title", ss(title)}}))}}),
                  fakeModelAnswer(model, {"추가했어요"})})
                v.fake->scripts.append(reply);
            QStringList asked;
            QList<QPair<ToolCall, ToolResult>> results;
            const auto ask = [&asked](std::shared_ptr<const McpTool> tool,
                                      ToolCall) -> QCoro::Task<ToolApprovalOutcome> {
                asked << tool->name();
                co_return ToolApprovalOutcome{true, false};
            };
            const auto items = describeAll(runTask(collectItems(orchestrator.run(
                ToolContext(*member.c), v.creds, history, modelOf(v),
                [&results](const ToolCall &call, const ToolResult &result) {
                    results.append({call, result});
                },
                policy, v.provider, toolRegistryProvider(*member.c), ask))));
            turn = {items, results, asked};
        }
        EXPECT_EQ(turn.asked, QStringList{"todo.create"}) << "listing asks nothing";
        ASSERT_EQ(turn.results.size(), 2);
        EXPECT_EQ(turn.results[0].second, ToolResult{ToolOk{parseJson(R"({"todos":[]})")}});
        EXPECT_EQ(turn.items.filter(QStringLiteral("text(")), QStringList{"text(추가했어요)"});
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");

        ASSERT_EQ(todos().todos.size(), 1);
        const QByteArray stored = dumpJson(todos().todos.front().record);
        EXPECT_FALSE(stored.contains(title.toUtf8())) << "the service keeps the title sealed";
        ASSERT_EQ(listed().size(), 1);
        EXPECT_EQ(listed().front().title, title);
        EXPECT_EQ(turn.results[1].second,
                  (ToolResult{ToolOk{Json{{"id", ss(listed().front().id)}, {"title", ss(title)}}}}));

        ASSERT_EQ(v.fake->bodies.size(), 3);
        EXPECT_TRUE(dumpJson(v.fake->bodies[0]).contains("todo.create")) << "the registry's tools are offered";
        EXPECT_TRUE(dumpJson(v.fake->bodies[2]).contains(ss(listed().front().id))) << "the created id goes back";
    }
}

TEST_F(AssistantToolsTest, AMistypedArgumentIsAnErrorTheModelCanCorrect)
{
    const VendorUnderTest v = anthropic();
    const auto ask = [](std::shared_ptr<const McpTool>, ToolCall) -> QCoro::Task<ToolApprovalOutcome> {
        co_return ToolApprovalOutcome{true, false};
    };
    for (const FakeStream &reply :
         {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "todo.create", R"({"title":5})"}}),
          fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_2", "todo.create", R"({"title":"다섯"})"}}),
          fakeModelAnswer(FakeModelVendor::anthropic, {"고쳐서 추가했어요"})})
        v.fake->scripts.append(reply);
    const auto items =
        describeAll(runTask(collectItems(orchestrator.run(ToolContext(*member.c), v.creds, history, modelOf(v), nullptr,
                                                          policy, v.provider, toolRegistryProvider(*member.c), ask))));
    EXPECT_EQ(items.last(), "stop(endTurn)");
    ASSERT_EQ(v.fake->bodies.size(), 3);
    const Json &first = v.fake->bodies[1]["messages"][2]["content"][0];
    EXPECT_EQ(first["content"], "제목은 글자로 보내 주세요.");
    EXPECT_EQ(first["is_error"], true);
    ASSERT_EQ(listed().size(), 1);
    EXPECT_EQ(listed().front().title, "다섯");
}

} // namespace
} // namespace velto::test
