#pragma once
// What the chat screen asks of the engine for one turn: the history goes in, the
// reply's deltas come out, and along the way the engine reports each tool call's
// result and asks the screen before a tool that needs the user's approval.
#include "ai/ai_provider.h"
#include "ai/tools/approval_policy.h"
#include "ai/tools/mcp_tool.h"
#include "ai/ui/tool_call_approval_sheet.h"
#include "foundation/app_container.h"

#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <functional>
#include <memory>

namespace velto {

// One finished tool call as the chat shows it.
struct AiToolNote {
    enum class Kind { ok, deferred, denied, error };
    QString toolName; // as the model gave it
    Kind kind = Kind::ok;
    QString message; // the error's text
};

// The line the chat shows for a tool call.
QString aiToolNoteLine(const AiToolNote &note);
AiToolNote aiToolNoteOf(const ToolCall &call, const ToolResult &result);

struct AiTurnInput {
    std::shared_ptr<const AiProvider> provider;
    ProviderCreds creds;
    std::vector<ai::ChatMessage> history; // oldest first, the new question last
    QString model;
    std::shared_ptr<ApprovalPolicy> policy; // the chat's; a fresh one when absent
    // Fired by a stop or a closing chat: the vendor's request ends at once.
    std::shared_ptr<AbortSignal> abort;
};

struct AiTurnCallbacks {
    std::function<void(const AiToolNote &)> onToolResult;
    std::function<QCoro::Task<ToolCallApprovalAnswer>(ToolCallApprovalView)> requestApproval;
};

class AiTurnRunner {
public:
    virtual ~AiTurnRunner() = default;
    // The turn's deltas, across every model call it takes. Destroying the stream
    // ends the turn.
    virtual QCoro::AsyncGenerator<ChatDelta> run(AiTurnInput input, AiTurnCallbacks callbacks) = 0;
};

// A turn through the tool-call orchestrator, with the registry's tools.
class OrchestratedTurnRunner final : public AiTurnRunner {
public:
    explicit OrchestratedTurnRunner(AppContainer &c) : m_c(c) {}
    QCoro::AsyncGenerator<ChatDelta> run(AiTurnInput input, AiTurnCallbacks callbacks) override;

private:
    AppContainer &m_c;
};

// What the approval sheet shows of a call the orchestrator asks about.
ToolCallApprovalView toolCallApprovalView(const McpTool &tool, const ToolCall &call);

VELTO_PROVIDER_KEY(aiTurnRunnerProvider, AiTurnRunner);
std::shared_ptr<AiTurnRunner> aiTurnRunnerProvider(AppContainer &c);

} // namespace velto
