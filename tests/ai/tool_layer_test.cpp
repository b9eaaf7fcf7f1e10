// The tool layer's pure parts: the registry, the approval policy and the steps of
// a run (argument reading, the required check, result blocks).
#include "ai/tools/tool_call_orchestrator.h"
#include "ai/tools/tool_registry.h"
#include "tool_fixture.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

// The registry comes from the AppContainer's provider. toSpecs keeps the built-in order, and the
// schemas are compared as dumped strings, so key order is checked too. byName matches only the
// exact, case-sensitive full name, and a prefix or an empty name finds nothing.
TEST(ToolRegistryTest, BuiltInToolsInOrderWithTheirSpecsAndExactNameLookup)
{
    AppContainer c;
    const std::shared_ptr<const ToolRegistry> registry = toolRegistryProvider(c);
    const std::vector<ToolSpec> specs = registry->toSpecs();
    ASSERT_EQ(specs.size(), 3u) << "external tools add nothing";
    EXPECT_EQ(specs[0].name, "todo.list");
    EXPECT_EQ(specs[1].name, "todo.create");
    EXPECT_EQ(specs[2].name, "publish.create_intent");
    EXPECT_EQ(specs[0].description, "내 할 일 목록을 읽어요 (읽기 전용).");
    EXPECT_EQ(dumpJson(specs[0].inputSchema), R"({"type":"object","properties":{},"additionalProperties":false})");
    EXPECT_EQ(dumpJson(specs[1].inputSchema),
              R"({"type":"object","properties":{"title":{"type":"string","description":"할 일 제목"}},)"
              R"("required":["title"],"additionalProperties":false})");
    EXPECT_EQ(dumpJson(specs[2].inputSchema),
              R"({"type":"object","properties":{)"
              R"("platform":{"type":"array","items":{"type":"string","enum":["youtube","tiktok","instagram"]},)"
              R"("description":"발행할 플랫폼"},)"
              R"("media_ref":{"type":"string","description":"기기의 미디어 참조"},"caption":{"type":"string"},)"
              R"("hashtags":{"type":"array","items":{"type":"string"}},)"
              R"("schedule_at":{"type":"string","description":"ISO8601, 선택"}},)"
              R"("required":["platform"],"additionalProperties":false})");
    EXPECT_EQ(registry->byName("todo.create")->riskTier(), ToolRiskTier::writeReversible);
    EXPECT_EQ(registry->byName("publish.create_intent")->riskTier(), ToolRiskTier::irreversible);
    for (const char *miss : {"Todo.Create", "todo", ""})
        EXPECT_EQ(registry->byName(miss), nullptr) << miss;
    // A second call on the same container returns the same shared registry rather than building a
    // new one.
    EXPECT_EQ(toolRegistryProvider(c), registry) << "kept";
}

TEST(ToolRegistryTest, ANewValueOfTheExternalToolsBuildsTheRegistryAgain)
{
    AppContainer c;
    const auto first = toolRegistryProvider(c);
    const auto extra = scriptedTool("todo.create", ToolRiskTier::readLocal);
    externalMcpToolsProvider(c).update([&](McpToolList &tools) { tools.push_back(extra); });
    const auto second = toolRegistryProvider(c);
    ASSERT_NE(second, first);
    ASSERT_EQ(second->tools().size(), 4u);
    EXPECT_EQ(second->tools().back(), extra);
    EXPECT_NE(second->byName("todo.create"), extra) << "a name taken twice finds the first";
}

// A readLocal tool is allowed without asking, and a writeReversible one is not until remembered.
// remember on an irreversible tool keeps nothing. Remembering a reversible tool allows every tool
// sharing the part of its name before the dot, but an irreversible tool in that namespace still
// needs asking.
TEST(ApprovalPolicyTest, TiersDecideAndOnlyReversibleNamespacesAreRemembered)
{
    ApprovalPolicy policy;
    const auto read = scriptedTool("todo.list", ToolRiskTier::readLocal);
    const auto create = scriptedTool("todo.create", ToolRiskTier::writeReversible);
    const auto rename = scriptedTool("todo.rename", ToolRiskTier::writeReversible);
    const auto send = scriptedTool("todo.send", ToolRiskTier::irreversible);
    const auto other = scriptedTool("notes.write", ToolRiskTier::writeReversible);
    const auto bare = scriptedTool("todo", ToolRiskTier::writeReversible);
    EXPECT_TRUE(policy.autoAllows(*read));
    EXPECT_FALSE(policy.autoAllows(*create));
    EXPECT_FALSE(policy.canRemember(*send));

    policy.remember(*send);
    EXPECT_FALSE(policy.autoAllows(*send)) << "an irreversible allowance is never kept";
    EXPECT_FALSE(policy.autoAllows(*create)) << "nor does it allow its namespace";

    policy.remember(*create);
    EXPECT_TRUE(policy.autoAllows(*create));
    EXPECT_TRUE(policy.autoAllows(*rename));
    EXPECT_TRUE(policy.autoAllows(*bare)) << "a name without a dot is its own namespace";
    EXPECT_FALSE(policy.autoAllows(*send));
    EXPECT_FALSE(policy.autoAllows(*other));
    EXPECT_EQ(ApprovalPolicy::toolNamespace(*scriptedTool("publish.create_intent", ToolRiskTier::irreversible)),
              "publish");
}

// Without a tier (false), the approval is treated as irreversible; with one, the given tier
// stands.
TEST(ApprovalPolicyTest, AnAgentApprovalWithoutATierCountsAsIrreversible)
{
    EXPECT_EQ(effectiveApprovalTier("reversible_local", false), "irreversible");
    EXPECT_EQ(effectiveApprovalTier("reversible_local", true), "reversible_local");
    EXPECT_EQ(effectiveApprovalTier("reversible_external", true), "reversible_external");
}

// Anything that does not parse to a JSON object becomes {}: empty or blank text, arrays, strings,
// numbers, null, cut-off JSON and plain text. An object passes through with its key order kept.
TEST(OrchestratorStepsTest, ParseArgsTakesOnlyAJsonObject)
{
    const QList<QPair<QString, QByteArray>> cases{
        {"", "{}"},         {"  \n ", "{}"},    {R"({"title":"a"})", R"({"title":"a"})"},
        {"[1,2]", "{}"},    {"\"text\"", "{}"}, {"42", "{}"},
        {"null", "{}"},     {R"({"a":)", "{}"}, {R"({"b":1,"a":{"c":[]}})", R"({"b":1,"a":{"c":[]}})"},
        {"not json", "{}"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(dumpJson(ToolCallOrchestrator::parseArgs(text)), expected) << text.toStdString();
}

// Required names are checked in their listed order, and a key that is present but null counts as
// missing. Only the first missing name is reported. With no "required", or one that is not an
// array, nothing is checked.
TEST(OrchestratorStepsTest, ValidateReportsTheFirstMissingRequiredArgument)
{
    const Json twoRequired = parseJson(R"({"type":"object","required":["title","platform"]})");
    struct Case {
        Json schema;
        const char *args;
        std::optional<QString> message;
    };
    const QList<Case> cases{
        {twoRequired, R"({"title":"a","platform":[]})", std::nullopt},
        {twoRequired, R"({"platform":1})", QStringLiteral("필수 값이 빠졌어요: title")},
        {twoRequired, R"({"title":"a","platform":null})", QStringLiteral("필수 값이 빠졌어요: platform")},
        {twoRequired, R"({})", QStringLiteral("필수 값이 빠졌어요: title")},
        // Types, extra keys and other schema words are not this check's business.
        {twoRequired, R"({"title":5,"platform":"x","extra":true})", std::nullopt},
        {parseJson(R"({"type":"object"})"), R"({})", std::nullopt},
        {parseJson(R"({"required":"title"})"), R"({})", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolCallOrchestrator::validate(c.schema, parseJson(c.args)), c.message) << c.args;
}

// Each block carries the call's id. An ok value is dumped as JSON and marked not failed. An error
// keeps its message and is marked failed. A denial always gets the same fixed text whatever reason
// it holds. A deferred result becomes a status object with its job id and is not marked failed.
TEST(OrchestratorStepsTest, ResultBlocksByKind)
{
    const ToolCall call{"toolu_9", "todo.list", Json::object()};
    struct Case {
        ToolResult result;
        ToolResultBlock block;
    };
    const QList<Case> cases{
        {ToolOk{parseJson(R"({"todos":[{"id":"t1","title":"회의 준비","status":"open"}]})")},
         {"toolu_9", R"({"todos":[{"id":"t1","title":"회의 준비","status":"open"}]})", false}},
        {ToolError{"할 일을 불러오지 못했어요."}, {"toolu_9", "할 일을 불러오지 못했어요.", true}},
        {ToolDenied{"다른 이유"}, {"toolu_9", "사용자가 실행을 거부했어요.", true}},
        {ToolDeferred{"pi_1"}, {"toolu_9", R"({"status":"started","job_id":"pi_1"})", false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToolCallOrchestrator::resultBlock(call, c.result), c.block)
            << describeToolResult(c.result).toStdString();
}

} // namespace
} // namespace velto::test
