/*
 * Helpers of tool definitions: a backend label, the tool context's access to the application
 * container, and a one-line text of a tool result. The McpTool constructor only stores its fields.
 */
#include "ai/tools/mcp_tool.h"

#include "ai/ai_texts.h"

namespace velto {

QString toolBackendLabel(ToolBackend backend)
{
    switch (backend) {
    case ToolBackend::inProcess:
        // inProcess is the only backend, so every backend gets that label.
        break;
    }
    return ai_text::backendInProcess();
}

AppContainer &ToolContext::container() const
{
    // A null container means the application has closed; this throws StateError rather than
    // handing out a reference.
    if (!m_container)
        throw StateError(QStringLiteral("the application closed while a tool was running"));
    return *m_container;
}

QString describeToolResult(const ToolResult &result)
{
    // Each alternative is shown as its kind with its payload in parentheses, the ok data as JSON
    // text.
    if (const auto *ok = std::get_if<ToolOk>(&result))
        return QStringLiteral("ok(%1)").arg(QString::fromUtf8(dumpJson(ok->data)));
    if (const auto *error = std::get_if<ToolError>(&result))
        return QStringLiteral("error(%1)").arg(error->message);
    if (const auto *denied = std::get_if<ToolDenied>(&result))
        return QStringLiteral("denied(%1)").arg(denied->reason);
    // The last alternative: once the other three are ruled out, std::get reads ToolDeferred.
    return QStringLiteral("deferred(%1)").arg(std::get<ToolDeferred>(result).jobId);
}

McpTool::McpTool(QString name, QString description, Json inputSchema, ToolRiskTier riskTier, ToolBackend backend)
    : m_name(std::move(name)), m_description(std::move(description)), m_inputSchema(std::move(inputSchema)),
      m_riskTier(riskTier), m_backend(backend)
{}

} // namespace velto
