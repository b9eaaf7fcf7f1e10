#pragma once
// The orchestrator's turns against the vendors' fakes, with tools of a test's own
// making: each records its calls and answers as the test says.
#include "ai/tools/tool_call_orchestrator.h"
#include "fake_tool_model.h"
#include "vendor_fixture.h"

#include <QList>
#include <functional>
#include <memory>

namespace velto::test {

// A tool answering from `answer` (which may throw), recording every call it runs.
class ScriptedTool : public McpTool {
public:
    ScriptedTool(QString name, ToolRiskTier tier, Json schema, std::function<ToolResult(const ToolCall &)> answer)
        : McpTool(std::move(name), QStringLiteral("시험 도구"), std::move(schema), tier), m_answer(std::move(answer))
    {}
    QCoro::Task<ToolResult> invoke(ToolCall call, ToolContext context) const override
    {
        Q_UNUSED(context);
        ran->append(call);
        co_return m_answer(call);
    }
    std::shared_ptr<QList<ToolCall>> ran = std::make_shared<QList<ToolCall>>();

private:
    std::function<ToolResult(const ToolCall &)> m_answer;
};

// An object schema that requires `names`.
inline Json schemaRequiring(const QStringList &names)
{
    Json required = Json::array();
    for (const QString &n : names)
        required.push_back(ss(n));
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"] = Json::object();
    if (!names.isEmpty())
        schema["required"] = std::move(required);
    return schema;
}

inline std::shared_ptr<ScriptedTool> scriptedTool(const QString &name, ToolRiskTier tier,
                                                  const QStringList &required = {},
                                                  std::function<ToolResult(const ToolCall &)> answer = nullptr)
{
    if (!answer)
        answer = [](const ToolCall &) { return ToolResult{ToolOk{Json{{"count", 7}}}}; };
    return std::make_shared<ScriptedTool>(name, tier, schemaRequiring(required), std::move(answer));
}

inline FakeModelVendor modelVendorOf(const VendorUnderTest &v)
{
    const QByteArray name(v.name);
    return name == "anthropic" ? FakeModelVendor::anthropic
           : name == "openai"  ? FakeModelVendor::openAi
           : name == "google"  ? FakeModelVendor::google
                               : FakeModelVendor::ollama;
}

// What one turn passed on and did.
struct TurnRecord {
    QStringList items;                          // the run's stream, described
    QList<QPair<ToolCall, ToolResult>> results; // onToolResult, in order
    QStringList asked;                          // names the approval was asked for
};

class OrchestratorTest : public VendorTest {
protected:
    // Queues `replies` on the vendor's fake and runs one turn with `tools`.
    TurnRecord runTurn(const VendorUnderTest &v, const QList<FakeStream> &replies, McpToolList tools,
                       std::function<ToolApprovalOutcome(const ToolCall &)> decide = nullptr)
    {
        for (const FakeStream &reply : replies)
            v.fake->scripts.append(reply);
        if (!decide)
            decide = [](const ToolCall &) { return ToolApprovalOutcome{true, false}; };
        auto record = std::make_shared<TurnRecord>();
        const auto ask = [record, decide](std::shared_ptr<const McpTool> tool,
                                          ToolCall call) -> QCoro::Task<ToolApprovalOutcome> {
            record->asked << tool->name();
            co_return decide(call);
        };
        const auto told = [record](const ToolCall &call, const ToolResult &result) {
            record->results.append({call, result});
        };
        auto registry = std::make_shared<const ToolRegistry>(std::move(tools));
        record->items = describeAll(runTask(collectItems(orchestrator.run(
            ToolContext(*toolContainer), v.creds, history, modelOf(v), told, policy, v.provider, registry, ask))));
        return *record;
    }

    static ai::ChatMessage userSays(const QString &text) { return {ChatRole::user, text, {}}; }

    AppContainer container;
    AppContainer *toolContainer = &container; // what the tools read their services from
    ToolCallOrchestrator orchestrator;
    std::shared_ptr<ApprovalPolicy> policy = std::make_shared<ApprovalPolicy>();
    std::vector<ai::ChatMessage> history{userSays(QStringLiteral("할 일 알려줘"))};
};

} // namespace velto::test
