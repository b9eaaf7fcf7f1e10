// The assistant's turn against each vendor's fake: replies pass on as they stream,
// tool calls are checked, approved and run, and their results go back to the model.
#include "tool_fixture.h"

#include "ai/ai_texts.h"

#include <QElapsedTimer>
#include <QTimer>

namespace velto::test {
namespace {

// Dumps a request body to text so tests can look for substrings in it.
QString orchestratorBodyText(const Json &body) { return QString::fromUtf8(dumpJson(body)); }

TEST_F(OrchestratorTest, TextOnlyReplyIsOneRequestEndingWithTheVendorsStop)
{
    // The same check runs for every vendor's fake, each traced by its name.
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        // Bodies are cleared first, so the count below covers this vendor's run only.
        v.fake->bodies.clear();
        // One reply in two text pieces, with one read-only tool registered but not called.
        const TurnRecord turn = runTurn(v, {fakeModelAnswer(modelVendorOf(v), {"안녕", "하세요"})},
                                        {scriptedTool("notes.read", ToolRiskTier::readLocal)});
        // Each streamed piece is passed on as its own text item, in order.
        EXPECT_EQ(turn.items.filter(QStringLiteral("text(")), (QStringList{"text(안녕)", "text(하세요)"}));
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");
        EXPECT_TRUE(turn.results.isEmpty());
        ASSERT_EQ(v.fake->bodies.size(), 1);
        // The registry's tool specs are sent with the request even when the model calls none of
        // them.
        EXPECT_TRUE(orchestratorBodyText(v.fake->bodies[0]).contains("notes.read"))
            << "the tool specs go with the request";
    }
}

TEST_F(OrchestratorTest, OneToolCycleSendsTheResultBackAndStreamsTheSecondAnswer)
{
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        const auto tool = scriptedTool("notes.read", ToolRiskTier::readLocal);
        // A copy of the caller's history, to show the run works on its own copy and leaves this
        // one unchanged.
        const std::vector<ai::ChatMessage> before = history;
        const FakeModelVendor model = modelVendorOf(v);
        const TurnRecord turn =
            runTurn(v,
                    {fakeModelToolCalls(model, {{"call_1", "notes.read", "{}"}}, QStringLiteral("찾아볼게요")),
                     fakeModelAnswer(model, {"할 일이 ", "7개예요"})},
                    {tool});

        EXPECT_EQ(turn.items.filter(QStringLiteral("text(")),
                  (QStringList{"text(찾아볼게요)", "text(할 일이 )", "text(7개예요)"}));
        EXPECT_EQ(turn.items.filter(QStringLiteral("stop(")), QStringList{"stop(endTurn)"});
        // The call itself is consumed by the orchestrator, so no item for its start reaches the
        // caller.
        EXPECT_FALSE(turn.items.join(' ').contains("start(")) << "tool-call items are not passed on";
        ASSERT_EQ(tool->ran->size(), 1);
        EXPECT_EQ(tool->ran->front().name, "notes.read");
        // The argument text "{}" is parsed to an empty object before the tool runs.
        EXPECT_EQ(tool->ran->front().args, Json::object());
        ASSERT_EQ(turn.results.size(), 1);
        EXPECT_EQ(describeToolResult(turn.results[0].second), R"(ok({"count":7}))");
        // A readLocal tool runs without the approval callback being asked.
        EXPECT_TRUE(turn.asked.isEmpty()) << "a read-only tool runs at once";

        ASSERT_EQ(v.fake->bodies.size(), 2);
        const QString second = orchestratorBodyText(v.fake->bodies[1]);
        // The result is sent back as a JSON string, so its quotes appear escaped inside the dumped
        // body.
        EXPECT_TRUE(second.contains(R"({\"count\":7})")) << second.toStdString();
        EXPECT_TRUE(second.contains("찾아볼게요")) << "the lead text goes back with the call";
        EXPECT_EQ(history, before);
    }
}

// Checks the exact second request to the Anthropic fake, in the order question, assistant turn,
// results.
TEST_F(OrchestratorTest, WorkingHistoryHoldsTheLeadTextThenTheCallThenItsResult)
{
    const VendorUnderTest v = anthropic();
    runTurn(v,
            {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.read", R"({"q":"a"})"}},
                                QStringLiteral("잠시만요")),
             fakeModelAnswer(FakeModelVendor::anthropic, {"끝"})},
            {scriptedTool("notes.read", ToolRiskTier::readLocal)});
    ASSERT_EQ(v.fake->bodies.size(), 2);
    const Json &messages = v.fake->bodies[1]["messages"];
    // The history's question, then the assistant turn, then the results.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]["content"], "할 일 알려줘");
    // The assistant turn holds the lead text block first, then the tool_use block with its
    // arguments parsed into an object.
    EXPECT_EQ(dumpJson(messages[1]), R"({"role":"assistant","content":[{"type":"text","text":"잠시만요"},)"
                                     R"({"type":"tool_use","id":"toolu_1","name":"notes.read","input":{"q":"a"}}]})");
    // The result goes back in a user message. Its content is the result JSON as text, tied to the
    // call by tool_use_id.
    EXPECT_EQ(
        dumpJson(messages[2]),
        R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"{\"count\":7}"}]})");
}

TEST_F(OrchestratorTest, AModelAskingEveryTimeGetsFiveRequestsThenTheStop)
{
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        v.fake->scripts.clear();
        QList<FakeStream> replies;
        // Six scripted replies that all call the tool, one more than the run will request.
        for (int i = 0; i < 6; ++i)
            replies << fakeModelToolCalls(modelVendorOf(v), {{QStringLiteral("call_%1").arg(i), "notes.read"}});
        const TurnRecord turn = runTurn(v, replies, {scriptedTool("notes.read", ToolRiskTier::readLocal)});
        // Only five requests are made. The fifth reply's call still runs, and its result is
        // reported without being sent.
        EXPECT_EQ(v.fake->bodies.size(), 5);
        EXPECT_EQ(turn.results.size(), 5) << "the fifth cycle's calls run and are told";
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");
        EXPECT_EQ(v.fake->scripts.size(), 1) << "no sixth request";
        // The unused sixth script is dropped so the next vendor does not consume it.
        v.fake->scripts.clear();
    }
}

TEST_F(OrchestratorTest, UnknownToolsAndMissingArgumentsAnswerTheModelWithoutAsking)
{
    struct Case {
        const char *what;
        FakeModelCall call;
        QString message;
    };
    const QList<Case> cases{
        {"unregistered tool", {"toolu_1", "todo.delete", "{}"}, "알 수 없는 도구예요: todo.delete"},
        {"no name", {"toolu_1", "", "{}"}, "알 수 없는 도구예요: "},
        {"absent argument", {"toolu_1", "notes.write", "{}"}, "필수 값이 빠졌어요: title"},
        {"null argument", {"toolu_1", "notes.write", R"({"title":null})"}, "필수 값이 빠졌어요: title"},
        {"arguments an array", {"toolu_1", "notes.write", R"(["title"])"}, "필수 값이 빠졌어요: title"},
        {"arguments not JSON", {"toolu_1", "notes.write", R"({"title":)"}, "필수 값이 빠졌어요: title"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const VendorUnderTest v = anthropic();
        v.fake->bodies.clear();
        // writeReversible would normally ask. The empty asked list shows these checks come before
        // approval.
        const auto tool = scriptedTool("notes.write", ToolRiskTier::writeReversible, {"title"});
        const TurnRecord turn = runTurn(v,
                                        {fakeModelToolCalls(FakeModelVendor::anthropic, {c.call}),
                                         fakeModelAnswer(FakeModelVendor::anthropic, {"다시 할게요"})},
                                        {tool});
        EXPECT_TRUE(turn.asked.isEmpty());
        EXPECT_TRUE(tool->ran->isEmpty());
        ASSERT_EQ(turn.results.size(), 1);
        EXPECT_EQ(turn.results[0].second, ToolResult{ToolError{c.message}});
        ASSERT_EQ(v.fake->bodies.size(), 2) << "the run goes on";
        // The third message of the second request holds the results. The refusal text is sent with
        // is_error set, and the run continues.
        const Json &result = v.fake->bodies[1]["messages"][2]["content"][0];
        EXPECT_EQ(qs(result["content"].get<std::string>()), c.message);
        EXPECT_EQ(result["is_error"], true);
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");
    }
}

TEST_F(OrchestratorTest, ADenialIsAnErrorResultAndTheNextCallStillAsks)
{
    const VendorUnderTest v = anthropic();
    const auto write = scriptedTool("notes.write", ToolRiskTier::writeReversible);
    const TurnRecord turn = runTurn(
        v,
        {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.write"}, {"toolu_2", "notes.write"}}),
         fakeModelAnswer(FakeModelVendor::anthropic, {"알겠어요"})},
        {write}, [](const ToolCall &call) {
            // toolu_1 is denied. toolu_2 is allowed once, with nothing remembered, so it is asked
            // about too.
            return call.id == "toolu_1" ? ToolApprovalOutcome::denial() : ToolApprovalOutcome{true, false};
        });
    EXPECT_EQ(turn.asked, (QStringList{"notes.write", "notes.write"}));
    ASSERT_EQ(turn.results.size(), 2);
    // A denial becomes a ToolDenied result with a fixed text, and the tool does not run.
    EXPECT_EQ(turn.results[0].second, ToolResult{ToolDenied{"사용자가 실행을 거부했어요."}});
    ASSERT_EQ(write->ran->size(), 1);
    EXPECT_EQ(write->ran->front().id, "toolu_2");
    const Json &results = v.fake->bodies[1]["messages"][2]["content"];
    EXPECT_EQ(results[0]["content"], "사용자가 실행을 거부했어요.");
    EXPECT_EQ(results[0]["is_error"], true);
    // An allowed call's result carries no is_error key at all, rather than false.
    EXPECT_FALSE(results[1].contains("is_error"));
}

TEST_F(OrchestratorTest, ARememberedAllowanceCoversTheNamespaceButNeverAnIrreversibleTool)
{
    const VendorUnderTest v = anthropic();
    const auto first = scriptedTool("notes.write", ToolRiskTier::writeReversible);
    const auto second = scriptedTool("notes.move", ToolRiskTier::writeReversible);
    const auto outside = scriptedTool("notes.send", ToolRiskTier::irreversible);
    const TurnRecord turn =
        runTurn(v,
                {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.write"}}),
                 fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_2", "notes.move"}, {"toolu_3", "notes.send"}}),
                 fakeModelAnswer(FakeModelVendor::anthropic, {"끝"})},
                {first, second, outside}, [](const ToolCall &) {
                    // Every answer allows and remembers.
                    return ToolApprovalOutcome{true, true};
                });
    // Remembering notes.write covers notes.move in the next reply, since both share the "notes"
    // prefix. notes.send is irreversible, so it is asked about anyway.
    EXPECT_EQ(turn.asked, (QStringList{"notes.write", "notes.send"}));
    EXPECT_EQ(second->ran->size(), 1);
    EXPECT_EQ(outside->ran->size(), 1);
    // The policy never auto-allows an irreversible tool, even after remembering.
    EXPECT_FALSE(policy->autoAllows(*outside));
}

TEST_F(OrchestratorTest, AStartRepeatedForOneIdIsOneCallWithTheLaterName)
{
    // Two blocks with one id: the call keeps its first place, takes the second name,
    // and its joined argument text "{}{}" reads as no arguments.
    const VendorUnderTest v = anthropic();
    const auto read = scriptedTool("notes.read", ToolRiskTier::readLocal);
    const auto list = scriptedTool("notes.list", ToolRiskTier::readLocal);
    const TurnRecord turn =
        runTurn(v,
                {fakeModelToolCalls(
                     FakeModelVendor::anthropic,
                     {{"toolu_1", "notes.read", R"({"a":1})"}, {"toolu_2", "notes.read"}, {"toolu_1", "notes.list"}}),
                 fakeModelAnswer(FakeModelVendor::anthropic, {"끝"})},
                {read, list});
    // Two results, not three: the repeated id collapses into one call.
    ASSERT_EQ(turn.results.size(), 2);
    // toolu_1 keeps the first place and takes the later name "notes.list". Its joined argument
    // text reads as an empty object.
    EXPECT_EQ(turn.results[0].first, (ToolCall{"toolu_1", "notes.list", Json::object()}));
    EXPECT_EQ(turn.results[1].first.id, "toolu_2");
}

TEST_F(OrchestratorTest, AStreamErrorInTheThirdRequestIsTheLastItem)
{
    const VendorUnderTest v = anthropic();
    // Framed as a server-sent event in the shape of an Anthropic stream error.
    const QByteArray error =
        "event: error\ndata: " +
        dumpJson(Json{{"type", "error"}, {"error", Json{{"type", "overloaded_error"}, {"message", "과부하"}}}}) +
        "\n\n";
    const TurnRecord turn = runTurn(v,
                                    {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.read"}}),
                                     fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_2", "notes.read"}}),
                                     FakeStream::ofPieces({error})},
                                    {scriptedTool("notes.read", ToolRiskTier::readLocal)});
    // Two tool cycles succeed and the third request fails.
    EXPECT_EQ(v.fake->bodies.size(), 3);
    // The error's message becomes the last item, and no stop follows it.
    EXPECT_EQ(turn.items.last(), "error(과부하)");
    EXPECT_TRUE(turn.items.filter(QStringLiteral("stop(")).isEmpty());
}

TEST_F(OrchestratorTest, AToolThatThrowsEndsTheRunWithItsFailure)
{
    const VendorUnderTest v = anthropic();
    const auto broken = scriptedTool("notes.read", ToolRiskTier::readLocal, {}, [](const ToolCall &) -> ToolResult {
        throw StateError(QStringLiteral("disk gone"));
    });
    // A tool that throws is not turned into a result. The exception leaves the run.
    EXPECT_THROW(runTurn(v,
                         {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.read"}}),
                          fakeModelAnswer(FakeModelVendor::anthropic, {"못 올 답"})},
                         {broken}),
                 StateError);
    // The failing call ends the run before any request carries its result.
    EXPECT_EQ(v.fake->bodies.size(), 1);
}

TEST_F(OrchestratorTest, ARunNeverReadSendsNothingAndOneLetGoAbortsItsRequest)
{
    const VendorUnderTest v = anthropic();
    auto registry = std::make_shared<const ToolRegistry>(McpToolList{});
    {
        // The run is dropped without being read.
        auto unread = orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr, policy,
                                       v.provider, registry, nullptr);
    }
    // The wait gives any eager work time to send a request. None is sent.
    spin(100);
    EXPECT_TRUE(v.fake->bodies.isEmpty());

    // The fake waits 300 between pieces, so the run is still reading when one item has been taken.
    FakeStream slow = FakeStream::ofPieces({v.textLine("하나"), v.textLine("둘"), v.textLine("셋"), v.endLine}, 300);
    const std::shared_ptr<FakeStream::Log> log = slow.log;
    v.fake->scripts.append(slow);
    const auto first =
        describeAll(runTask(collectItems(orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr,
                                                          policy, v.provider, registry, nullptr),
                                         1)));
    EXPECT_EQ(first.size(), 1u);
    // Dropping the run closes the request before the fake has sent all its pieces.
    EXPECT_TRUE(runUntil([&] { return log->clientClosed; }));
    EXPECT_FALSE(log->finished);
}

TEST_F(OrchestratorTest, TheFinalStopKeepsTheVendorsReason)
{
    const VendorUnderTest v = anthropic();
    // A message_delta with stop_reason max_tokens, then message_stop, framed as server-sent
    // events.
    const QByteArray maxTokens =
        "event: message_delta\ndata: " +
        dumpJson(Json{{"type", "message_delta"}, {"delta", Json{{"stop_reason", "max_tokens"}}}}) +
        "\n\nevent: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
    const TurnRecord turn = runTurn(v, {FakeStream::ofPieces({v.textLine("잘린 답"), maxTokens})}, {});
    // The vendor's reason is kept on the final stop, here maxTokens rather than endTurn.
    EXPECT_EQ(turn.items, (QStringList{"text(잘린 답)", "stop(maxTokens)"}));
    // With an empty registry the request has no "tools" key at all.
    EXPECT_FALSE(v.fake->bodies.back().contains("tools")) << "an empty registry offers no tools";
}

TEST_F(OrchestratorTest, AFailingApprovalEndsTheRun)
{
    const VendorUnderTest v = anthropic();
    v.fake->scripts.append(fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.write"}}));
    auto registry =
        std::make_shared<const ToolRegistry>(McpToolList{scriptedTool("notes.write", ToolRiskTier::writeReversible)});
    const auto ask = [](std::shared_ptr<const McpTool>, ToolCall) -> QCoro::Task<ToolApprovalOutcome> {
        throw StateError(QStringLiteral("the sheet's screen closed"));
        // The unreachable co_return makes the lambda a coroutine, so it can return a Task. The
        // throw happens once the Task is awaited.
        co_return ToolApprovalOutcome{};
    };
    EXPECT_THROW(runTask(collectItems(orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr,
                                                       policy, v.provider, registry, ask))),
                 StateError);
    // The failure ends the run after the first request. The call never runs.
    EXPECT_EQ(v.fake->bodies.size(), 1);
}

TEST_F(OrchestratorTest, TwoCallsOfOneFunctionInOneGoogleOrOllamaReplyBothRun)
{
    for (const VendorUnderTest &v : {google(), ollama()}) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        // readLocal, so both calls run without asking.
        const auto tool = scriptedTool("notes.write", ToolRiskTier::readLocal, {"title"});
        const FakeModelVendor model = modelVendorOf(v);
        const TurnRecord turn = runTurn(v,
                                        {fakeModelToolCalls(model, {{"", "notes.write", R"({"title":"하나"})"},
                                                                    {"", "notes.write", R"({"title":"둘"})"}}),
                                         fakeModelAnswer(model, {"둘 다 적었어요"})},
                                        {tool});
        ASSERT_EQ(tool->ran->size(), 2);
        EXPECT_EQ(tool->ran->at(0).args, (Json{{"title", "하나"}}));
        EXPECT_EQ(tool->ran->at(1).args, (Json{{"title", "둘"}}));
        // Each call is given a distinct id even though both share one function.
        EXPECT_NE(tool->ran->at(0).id, tool->ran->at(1).id);
        ASSERT_EQ(turn.results.size(), 2);
        EXPECT_EQ(describeToolResult(turn.results[0].second), R"(ok({"count":7}))");
        EXPECT_EQ(describeToolResult(turn.results[1].second), R"(ok({"count":7}))");
        ASSERT_EQ(v.fake->bodies.size(), 2);
        const QString second = orchestratorBodyText(v.fake->bodies[1]);
        // Google answers each call under its function's name, so the name appears in two
        // functionResponse parts.
        if (v.name == std::string("google"))
            EXPECT_EQ(second.count(QStringLiteral(R"("functionResponse":{"name":"notes.write")")), 2)
                << "each result goes back under its function's name";
    }
}

// The calls and results of a request body, in order, as "call:<name>" and
// "result:<name>" (Ollama names no result: "result").
QStringList orchestratorWireCalls(const char *vendor, const Json &body)
{
    QStringList out;
    // The vendor is compared as a std::string because a const char pointer would otherwise be
    // compared by address.
    if (vendor == std::string("google")) {
        // Google bodies hold contents, each with parts that may carry a functionCall or a
        // functionResponse.
        for (const Json &content : body["contents"])
            for (const Json &part : content["parts"]) {
                if (part.contains("functionCall"))
                    out << QStringLiteral("call:") + qs(part["functionCall"]["name"].get<std::string>());
                if (part.contains("functionResponse"))
                    out << QStringLiteral("result:") + qs(part["functionResponse"]["name"].get<std::string>());
            }
    } else {
        // The other vendors' bodies hold messages. Calls sit in a tool_calls array, and each
        // result is a message with role "tool".
        for (const Json &message : body["messages"]) {
            if (message.contains("tool_calls"))
                for (const Json &call : message["tool_calls"])
                    out << QStringLiteral("call:") + qs(call["function"]["name"].get<std::string>());
            if (message["role"] == "tool")
                out << QStringLiteral("result");
        }
    }
    return out;
}

TEST_F(OrchestratorTest, EachResultGoesBackUnderTheCallItAnswersAcrossReplies)
{
    // Google and Ollama send no call ids: each reply numbers its calls from the
    // start, so the first call of every reply has the same id.
    for (const VendorUnderTest &v : {google(), ollama()}) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        const FakeModelVendor model = modelVendorOf(v);
        const TurnRecord turn = runTurn(v,
                                        {fakeModelToolCalls(model, {{"", "todo.list"}}),
                                         fakeModelToolCalls(model, {{"", "todo.create", R"({"title":"우유"})"}}),
                                         fakeModelAnswer(model, {"만들었어요"})},
                                        {scriptedTool("todo.list", ToolRiskTier::readLocal),
                                         scriptedTool("todo.create", ToolRiskTier::readLocal, {"title"})});
        ASSERT_EQ(turn.results.size(), 2);
        ASSERT_EQ(v.fake->bodies.size(), 3);
        // Each result must follow the call it answers, even though both replies' first calls share
        // an id.
        const QStringList google{"call:todo.list", "result:todo.list", "call:todo.create", "result:todo.create"};
        const QStringList ollama{"call:todo.list", "result", "call:todo.create", "result"};
        EXPECT_EQ(orchestratorWireCalls(v.name, v.fake->bodies[2]), v.name == std::string("google") ? google : ollama);
    }
}

TEST_F(OrchestratorTest, ACallWithEndlessArgumentsIsRefusedAndItsArgumentsAreNotSentBack)
{
    const VendorUnderTest v = anthropic();
    v.fake->bodies.clear();
    const auto tool = scriptedTool("notes.write", ToolRiskTier::readLocal, {"title"});
    // Many fragments whose whole runs past what one call may carry.
    const QString huge = QStringLiteral(R"({"title":")") +
                         QString(ToolCallOrchestrator::kMaxArgumentChars + 10, QLatin1Char('x')) +
                         QStringLiteral(R"("})");
    const TurnRecord turn = runTurn(
        v,
        {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_big", "notes.write", huge, 40},
                                                         {"toolu_small", "notes.write", R"({"title":"짧게"})"}}),
         fakeModelAnswer(FakeModelVendor::anthropic, {"알겠어요"})},
        {tool});
    ASSERT_EQ(tool->ran->size(), 1) << "the refused call does not run; the next one does";
    EXPECT_EQ(tool->ran->front().id, "toolu_small");
    ASSERT_EQ(turn.results.size(), 2);
    // The refusal is an error result whose text comes from ai_text::argumentsTooLong for the
    // limit.
    EXPECT_EQ(turn.results[0].second,
              ToolResult{ToolError{ai_text::argumentsTooLong(ToolCallOrchestrator::kMaxArgumentChars)}});
    ASSERT_EQ(v.fake->bodies.size(), 2);
    const QByteArray second = dumpJson(v.fake->bodies[1]);
    // The second body stays under 16 KiB, so the oversized argument text was not echoed back.
    EXPECT_LT(second.size(), 16 * 1024) << "the arguments are not sent back";
    EXPECT_TRUE(QString::fromUtf8(second).contains(QStringLiteral("도구 인자가 너무 길어요")));
}

TEST_F(OrchestratorTest, OneRememberedAllowanceRunsAFewCallsOfAReplyThenAsksAgain)
{
    const VendorUnderTest v = anthropic();
    const auto write = scriptedTool("notes.write", ToolRiskTier::writeReversible);
    QList<FakeModelCall> many;
    for (int i = 0; i < 40; ++i)
        many.append({QStringLiteral("toolu_%1").arg(i), QStringLiteral("notes.write"), QStringLiteral("{}"), 1});
    int answers = 0;
    const TurnRecord turn = runTurn(
        v, {fakeModelToolCalls(FakeModelVendor::anthropic, many), fakeModelAnswer(FakeModelVendor::anthropic, {"끝"})},
        {write}, [&answers](const ToolCall &) {
            // The first answer remembers; later ones only allow their call.
            return ToolApprovalOutcome{true, answers++ == 0};
        });
    constexpr int kTaken = ToolCallOrchestrator::kMaxCallsPerReply;
    constexpr int kUnasked = ToolCallOrchestrator::kRememberedRunsPerReply;
    // Calls past kMaxCallsPerReply are dropped without results.
    EXPECT_EQ(write->ran->size(), kTaken) << "calls past the reply's bound are not taken";
    EXPECT_EQ(turn.results.size(), kTaken);
    // The first call asks and is remembered; the next few run unasked; then each asks.
    EXPECT_EQ(turn.asked.size(), 1 + (kTaken - 1 - kUnasked));
    // The per-reply bound limits only unasked runs. The remembered policy itself is kept.
    EXPECT_TRUE(policy->autoAllows(*write)) << "the policy itself is kept";
}

TEST_F(OrchestratorTest, AnAnswerRunningPastItsBoundIsCutAndItsRequestEnded)
{
    const VendorUnderTest v = anthropic();
    // Forty pieces of 8192 characters each, 327680 in all, which runs past the answer bound.
    const QString piece(8 * 1024, QChar(u'가'));
    QList<QByteArray> lines;
    for (int i = 0; i < 40; ++i)
        lines << v.textLine(piece);
    lines << v.endLine;
    FakeStream endless = FakeStream::ofPieces(lines, 20);
    const std::shared_ptr<FakeStream::Log> log = endless.log;
    const TurnRecord turn = runTurn(v, {endless}, {});
    qsizetype passed = 0;
    for (const QString &item : turn.items)
        if (item.startsWith(QStringLiteral("text(")))
            passed += item.size() - 6;
    // Exactly kMaxAnswerChars characters are passed on. The piece that crosses the bound is cut,
    // not dropped.
    EXPECT_EQ(passed, kMaxAnswerChars);
    // The cut is reported as a maxTokens stop.
    EXPECT_EQ(turn.items.last(), "stop(maxTokens)");
    EXPECT_TRUE(runUntil([&] { return log->clientClosed; }));
    EXPECT_FALSE(log->finished) << "nothing more of the reply is read";
}

TEST_F(OrchestratorTest, AnAbortEndsTheRequestAtOnceWithNothingAfterIt)
{
    const VendorUnderTest v = anthropic();
    // Pieces are 5000 apart, so any wait for the next piece would show in the elapsed time.
    FakeStream slow = FakeStream::ofPieces({v.textLine("하나"), v.textLine("둘"), v.endLine}, 5000);
    const std::shared_ptr<FakeStream::Log> log = slow.log;
    v.fake->scripts.append(slow);
    auto registry = std::make_shared<const ToolRegistry>(McpToolList{});
    auto abort = std::make_shared<AbortSignal>();
    QElapsedTimer clock;
    clock.start();
    const auto items = describeAll(runTask([&]() -> QCoro::Task<std::vector<ChatDelta>> {
        std::vector<ChatDelta> out;
        auto run = orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr, policy, v.provider,
                                    registry, nullptr, abort);
        // The run is iterated by hand, so the abort can be armed after each item.
        auto it = co_await run.begin();
        while (it != run.end()) {
            out.push_back(*it);
            // The member stops while the vendor is quiet.
            QTimer::singleShot(100, abort.get(), [abort] { abort->abort(); });
            co_await ++it;
        }
        co_return out;
    }()));
    // Only the first text arrives. After an abort the run gives no stop and no error.
    EXPECT_EQ(items, QStringList{"text(하나)"}) << "no Stop and no error after a stop";
    // Under 3000 shows the abort did not wait out the 5000 gap before the next piece.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(runUntil([&] { return log->clientClosed; }, 1000));
    // The request was closed before the fake sent its remaining pieces.
    EXPECT_FALSE(log->finished);
}

} // namespace
} // namespace velto::test
