/*
 * Decides per chat which tool calls run without a prompt, from the tool's risk tier and the
 * namespaces remembered in this object. Namespaces are only ever added.
 */
#include "ai/tools/approval_policy.h"

namespace velto {

bool ApprovalPolicy::autoAllows(const McpTool &tool) const
{
    switch (tool.riskTier()) {
    case ToolRiskTier::readLocal:
        return true;
    case ToolRiskTier::writeReversible:
        // One remembered tool allows every reversible-write tool with the same prefix, e.g.
        // "files.write" allows "files.rename".
        return m_remembered.contains(toolNamespace(tool));
    case ToolRiskTier::irreversible:
        return false;
    }
    // Reached only for a tier value outside the enum; it denies.
    return false;
}

bool ApprovalPolicy::canRemember(const McpTool &tool) const { return tool.riskTier() != ToolRiskTier::irreversible; }

void ApprovalPolicy::remember(const McpTool &tool)
{
    if (canRemember(tool))
        m_remembered.insert(toolNamespace(tool));
}

QString ApprovalPolicy::toolNamespace(const McpTool &tool)
{
    const qsizetype dot = tool.name().indexOf(QLatin1Char('.'));
    return dot < 0 ? tool.name() : tool.name().left(dot);
}

QString effectiveApprovalTier(const QString &riskTier, bool riskTierSent)
{
    return riskTierSent ? riskTier : QStringLiteral("irreversible");
}

} // namespace velto
