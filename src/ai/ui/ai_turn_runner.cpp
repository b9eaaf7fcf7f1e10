/*
 * Turns the tool-call orchestrator's results and approval requests into what the chat screen uses,
 * and runs one turn through it. `run` wraps the screen's two callbacks in the orchestrator's
 * callback types, starts the orchestrator's stream and re-yields each delta. The helpers above it
 * map a tool result to a chat note, and a registry tool plus a call to the approval sheet's view.
 */
#include "ai/ui/ai_turn_runner.h"

#include "ai/ai_texts.h"
#include "ai/tools/tool_call_orchestrator.h"
#include "ai/tools/tool_registry.h"

namespace velto {

QString aiToolNoteLine(const AiToolNote &note)
{
    switch (note.kind) {
    case AiToolNote::Kind::ok:
        return ai_text::toolOk(note.toolName);
    case AiToolNote::Kind::deferred:
        return ai_text::toolDeferred(note.toolName);
    case AiToolNote::Kind::denied:
        return ai_text::toolDenied(note.toolName);
    case AiToolNote::Kind::error:
        return ai_text::toolError(note.toolName, note.message);
    }
    // Reached only for a kind outside the four listed cases; the chat then gets an empty line.
    return {};
}

AiToolNote aiToolNoteOf(const ToolCall &call, const ToolResult &result)
{
    // A visitor over the result variant: each alternative maps to its own kind, and only an error
    // carries a message along.
    struct Of {
        const QString &name;
        AiToolNote operator()(const ToolOk &) const { return {name, AiToolNote::Kind::ok, {}}; }
        AiToolNote operator()(const ToolDeferred &) const { return {name, AiToolNote::Kind::deferred, {}}; }
        AiToolNote operator()(const ToolDenied &) const { return {name, AiToolNote::Kind::denied, {}}; }
        AiToolNote operator()(const ToolError &e) const { return {name, AiToolNote::Kind::error, e.message}; }
    };
    return std::visit(Of{call.name}, result);
}

ToolCallApprovalView toolCallApprovalView(const McpTool &tool, const ToolCall &call)
{
    return {tool.name(), tool.description(), tool.backend() == ToolBackend::inProcess,
            tool.riskTier() == ToolRiskTier::irreversible, call.args};
}

namespace {

QCoro::Task<ToolApprovalOutcome> askThroughScreen(
    std::function<QCoro::Task<ToolCallApprovalAnswer>(ToolCallApprovalView)> ask, ToolCallApprovalView view)
{
    // With no screen callback, a call that needs approval is denied, never allowed.
    if (!ask)
        co_return ToolApprovalOutcome::denial();
    const ToolCallApprovalAnswer answer = co_await ask(std::move(view));
    co_return ToolApprovalOutcome{answer.approved, answer.remember};
}

} // namespace

QCoro::AsyncGenerator<ChatDelta> OrchestratedTurnRunner::run(AiTurnInput input, AiTurnCallbacks callbacks)
{
    std::shared_ptr<ToolCallOrchestrator> orchestrator = toolCallOrchestratorProvider(m_c);
    std::shared_ptr<const ToolRegistry> registry = toolRegistryProvider(m_c);
    // A turn without the chat's policy gets a new default one that lives for this turn only.
    std::shared_ptr<ApprovalPolicy> policy = input.policy ? input.policy : std::make_shared<ApprovalPolicy>();
    auto onToolResult = callbacks.onToolResult;
    auto requestApproval = callbacks.requestApproval;
    // The note callback may be empty; results are then still passed on by the orchestrator but go
    // unreported.
    ToolResultCallback onResult = [onToolResult](const ToolCall &call, const ToolResult &result) {
        if (onToolResult)
            onToolResult(aiToolNoteOf(call, result));
    };
    ToolApprovalRequest ask = [requestApproval](std::shared_ptr<const McpTool> tool, ToolCall call) {
        return askThroughScreen(requestApproval, toolCallApprovalView(*tool, call));
    };
    auto stream = orchestrator->run(ToolContext(m_c), input.creds, std::move(input.history), input.model, onResult,
                                    policy, input.provider, registry, ask, input.abort);
    auto it = co_await stream.begin();
    // Each delta is forwarded as it arrives, so the chat sees the reply across every model call of
    // the turn.
    for (; it != stream.end(); co_await ++it) {
        ChatDelta delta = *it;
        co_yield delta;
    }
}

std::shared_ptr<AiTurnRunner> aiTurnRunnerProvider(AppContainer &c)
{
    // The factory is handed to the container under the runner's key and builds a runner bound to
    // this same container.
    return c.get(aiTurnRunnerProviderKey, [&c] { return std::make_shared<OrchestratedTurnRunner>(c); });
}

} // namespace velto
