#pragma once
// One turn of the assistant: the conversation goes to the vendor, the reply's
// pieces are passed on as they arrive, the tools the model asks for are checked,
// approved and run one after another, and their results go back to the model, until
// it answers without asking for a tool, for at most five requests.
#include "ai/ai_provider.h"
#include "ai/tools/approval_policy.h"
#include "ai/tools/mcp_tool.h"
#include "ai/tools/tool_registry.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// Told of every call of a tool cycle (unknown, refused and denied ones too) as soon
// as its result is known, before the next call starts.
using ToolResultCallback = std::function<void(const ToolCall &, const ToolResult &)>;
// Asks the member about one call.
using ToolApprovalRequest = std::function<QCoro::Task<ToolApprovalOutcome>(std::shared_ptr<const McpTool>, ToolCall)>;

class ToolCallOrchestrator {
public:
    // Requests one run makes at most.
    static constexpr int kCycleLimit = 5;
    // Tool calls one reply may ask for; later ones are not taken (not run, not sent back).
    static constexpr int kMaxCallsPerReply = 16;
    // The arguments one call may carry (UTF-16 code units of their JSON text); a call
    // past it is refused with an error the model reads, and its arguments are dropped.
    static constexpr qsizetype kMaxArgumentChars = 64 * 1024;
    // Calls of one reply that an allowance the member asked to remember runs without
    // asking; past them each call asks again.
    static constexpr int kRememberedRunsPerReply = 5;

    // The turn's stream: every TextDelta, ThinkingDelta and UsageDelta as it arrives,
    // then one Stop (the last cycle's reason, or endTurn after the fifth tool
    // cycle); a StreamError from the vendor instead ends it without a Stop. The
    // vendor's tool-call items and its own Stop are not passed on. Nothing is sent
    // before the first read; destroying the stream aborts the request under way.
    // A failure thrown by the vendor's stream, a tool or `requestApproval` ends the
    // stream with that failure. `history` is the caller's copy and stays as it was.
    //
    // The answer's text and reasoning are kept to kMaxAnswerChars and
    // kMaxThinkingChars over the whole run: what runs past is cut, the request is
    // ended, and the run ends with Stop(maxTokens). `abort`, when fired, ends the
    // request under way at once and the run with it (no Stop, no tool run after it).
    QCoro::AsyncGenerator<ChatDelta> run(ToolContext context, ProviderCreds creds, std::vector<ai::ChatMessage> history,
                                         QString model, ToolResultCallback onToolResult,
                                         std::shared_ptr<ApprovalPolicy> policy,
                                         std::shared_ptr<const AiProvider> provider,
                                         std::shared_ptr<const ToolRegistry> registry,
                                         ToolApprovalRequest requestApproval,
                                         std::shared_ptr<AbortSignal> abort = {}) const;

    // The steps of a run, each a pure function of its inputs.

    // The message of the first required argument that is missing or null; none
    // when all are there. Only the schema's "required" list is checked.
    static std::optional<QString> validate(const Json &inputSchema, const Json &args);
    // The arguments of one call: a JSON object as it is; empty text, any other JSON
    // value and text that is not JSON give the empty object.
    static Json parseArgs(const QString &text);
    // How the model is told one result.
    static ToolResultBlock resultBlock(const ToolCall &call, const ToolResult &result);

private:
    // `rememberedRuns`: calls of this reply run so far on a remembered allowance.
    static QCoro::Task<ToolResult> runOne(ToolCall call, std::shared_ptr<const ToolRegistry> registry,
                                          ToolContext context, std::shared_ptr<ApprovalPolicy> policy,
                                          ToolApprovalRequest requestApproval, std::shared_ptr<int> rememberedRuns);
};

// Kept: the one orchestrator.
VELTO_PROVIDER_KEY(toolCallOrchestratorProvider, ToolCallOrchestrator);
std::shared_ptr<ToolCallOrchestrator> toolCallOrchestratorProvider(AppContainer &c);

} // namespace velto
