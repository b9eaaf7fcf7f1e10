#pragma once
// Which tool calls of one chat run without asking, and the namespaces the member
// allowed from now on in it. Nothing stores it: every newly opened chat asks again.
#include "ai/tools/mcp_tool.h"

#include <QSet>
#include <QString>

namespace velto {

// The member's answer to one approval request. Both false is the denial, also the
// answer when there is nobody to ask or the question closes without a choice.
struct ToolApprovalOutcome {
    bool approved = false;
    bool remember = false; // allow the tool's namespace from now on in this chat
    bool operator==(const ToolApprovalOutcome &) const = default;

    static ToolApprovalOutcome denial() { return {}; }
};

class ApprovalPolicy {
public:
    // Read-only tools: yes; irreversible ones: never; reversible writes: once their
    // namespace was allowed.
    bool autoAllows(const McpTool &tool) const;
    // False for irreversible tools: an allowance for them is never kept.
    bool canRemember(const McpTool &tool) const;
    // Allows the tool's namespace for this chat, when it can be remembered.
    void remember(const McpTool &tool);

    // The part of the name before its first "."; the whole name when it has none.
    static QString toolNamespace(const McpTool &tool);

private:
    QSet<QString> m_remembered;
};

// The risk tier an agent approval is handled with: the service's own, or the
// strictest, "irreversible", when it sent none (the records read an absent tier as
// "reversible_local", which would wave an unknown step through without a step-up).
QString effectiveApprovalTier(const QString &riskTier, bool riskTierSent);

} // namespace velto
