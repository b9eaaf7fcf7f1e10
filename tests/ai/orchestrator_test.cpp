// The assistant's turn against each vendor's fake: replies pass on as they stream,
// tool calls are checked, approved and run, and their results go back to the model.
#include "tool_fixture.h"

namespace velto::test {
namespace {

QString orchestratorBodyText(const Json &body) { return QString::fromUtf8(dumpJson(body)); }

TEST_F(OrchestratorTest, TextOnlyReplyIsOneRequestEndingWithTheVendorsStop)
{
    for (const VendorUnderTest &v : allVendors()) {
        SCOPED_TRACE(v.name);
        v.fake->bodies.clear();
        const TurnRecord turn = runTurn(v, {fakeModelAnswer(modelVendorOf(v), {"안녕", "하세요"})},
                                        {scriptedTool("notes.read", ToolRiskTier::readLocal)});
        EXPECT_EQ(turn.items.filter(QStringLiteral("text(")), (QStringList{"text(안녕)", "text(하세요)"}));
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");
        EXPECT_TRUE(turn.results.isEmpty());
        ASSERT_EQ(v.fake->bodies.size(), 1);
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
        EXPECT_FALSE(turn.items.join(' ').contains("start(")) << "tool-call items are not passed on";
        ASSERT_EQ(tool->ran->size(), 1);
        EXPECT_EQ(tool->ran->front().name, "notes.read");
        EXPECT_EQ(tool->ran->front().args, Json::object());
        ASSERT_EQ(turn.results.size(), 1);
        EXPECT_EQ(describeToolResult(turn.results[0].second), R"(ok({"count":7}))");
        EXPECT_TRUE(turn.asked.isEmpty()) << "a read-only tool runs at once";

        ASSERT_EQ(v.fake->bodies.size(), 2);
        const QString second = orchestratorBodyText(v.fake->bodies[1]);
        EXPECT_TRUE(second.contains(R"({\"count\":7})")) << second.toStdString();
        EXPECT_TRUE(second.contains("찾아볼게요")) << "the lead text goes back with the call";
        EXPECT_EQ(history, before);
    }
}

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
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]["content"], "할 일 알려줘");
    EXPECT_EQ(dumpJson(messages[1]), R"({"role":"assistant","content":[{"type":"text","text":"잠시만요"},)"
                                     R"({"type":"tool_use","id":"toolu_1","name":"notes.read","input":{"q":"a"}}]})");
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
        for (int i = 0; i < 6; ++i)
            replies << fakeModelToolCalls(modelVendorOf(v), {{QStringLiteral("call_%1").arg(i), "notes.read"}});
        const TurnRecord turn = runTurn(v, replies, {scriptedTool("notes.read", ToolRiskTier::readLocal)});
        EXPECT_EQ(v.fake->bodies.size(), 5);
        EXPECT_EQ(turn.results.size(), 5) << "the fifth cycle's calls run and are told";
        EXPECT_EQ(turn.items.last(), "stop(endTurn)");
        EXPECT_EQ(v.fake->scripts.size(), 1) << "no sixth request";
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
            return call.id == "toolu_1" ? ToolApprovalOutcome::denial() : ToolApprovalOutcome{true, false};
        });
    EXPECT_EQ(turn.asked, (QStringList{"notes.write", "notes.write"}));
    ASSERT_EQ(turn.results.size(), 2);
    EXPECT_EQ(turn.results[0].second, ToolResult{ToolDenied{"사용자가 실행을 거부했어요."}});
    ASSERT_EQ(write->ran->size(), 1);
    EXPECT_EQ(write->ran->front().id, "toolu_2");
    const Json &results = v.fake->bodies[1]["messages"][2]["content"];
    EXPECT_EQ(results[0]["content"], "사용자가 실행을 거부했어요.");
    EXPECT_EQ(results[0]["is_error"], true);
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
                    return ToolApprovalOutcome{true, true};
                });
    EXPECT_EQ(turn.asked, (QStringList{"notes.write", "notes.send"}));
    EXPECT_EQ(second->ran->size(), 1);
    EXPECT_EQ(outside->ran->size(), 1);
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
    ASSERT_EQ(turn.results.size(), 2);
    EXPECT_EQ(turn.results[0].first, (ToolCall{"toolu_1", "notes.list", Json::object()}));
    EXPECT_EQ(turn.results[1].first.id, "toolu_2");
}

TEST_F(OrchestratorTest, AStreamErrorInTheThirdRequestIsTheLastItem)
{
    const VendorUnderTest v = anthropic();
    const QByteArray error =
        "event: error\ndata: " +
        dumpJson(Json{{"type", "error"}, {"error", Json{{"type", "overloaded_error"}, {"message", "과부하"}}}}) +
        "\n\n";
    const TurnRecord turn = runTurn(v,
                                    {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.read"}}),
                                     fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_2", "notes.read"}}),
                                     FakeStream::ofPieces({error})},
                                    {scriptedTool("notes.read", ToolRiskTier::readLocal)});
    EXPECT_EQ(v.fake->bodies.size(), 3);
    EXPECT_EQ(turn.items.last(), "error(과부하)");
    EXPECT_TRUE(turn.items.filter(QStringLiteral("stop(")).isEmpty());
}

TEST_F(OrchestratorTest, AToolThatThrowsEndsTheRunWithItsFailure)
{
    const VendorUnderTest v = anthropic();
    const auto broken = scriptedTool("notes.read", ToolRiskTier::readLocal, {}, [](const ToolCall &) -> ToolResult {
        throw StateError(QStringLiteral("disk gone"));
    });
    EXPECT_THROW(runTurn(v,
                         {fakeModelToolCalls(FakeModelVendor::anthropic, {{"toolu_1", "notes.read"}}),
                          fakeModelAnswer(FakeModelVendor::anthropic, {"못 올 답"})},
                         {broken}),
                 StateError);
    EXPECT_EQ(v.fake->bodies.size(), 1);
}

TEST_F(OrchestratorTest, ARunNeverReadSendsNothingAndOneLetGoAbortsItsRequest)
{
    const VendorUnderTest v = anthropic();
    auto registry = std::make_shared<const ToolRegistry>(McpToolList{});
    {
        auto unread = orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr, policy,
                                       v.provider, registry, nullptr);
    }
    spin(100);
    EXPECT_TRUE(v.fake->bodies.isEmpty());

    FakeStream slow = FakeStream::ofPieces({v.textLine("하나"), v.textLine("둘"), v.textLine("셋"), v.endLine}, 300);
    const std::shared_ptr<FakeStream::Log> log = slow.log;
    v.fake->scripts.append(slow);
    const auto first =
        describeAll(runTask(collectItems(orchestrator.run(ToolContext(container), v.creds, history, modelOf(v), nullptr,
                                                          policy, v.provider, registry, nullptr),
                                         1)));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(runUntil([&] { return log->clientClosed; }));
    EXPECT_FALSE(log->finished);
}

} // namespace
} // namespace velto::test
