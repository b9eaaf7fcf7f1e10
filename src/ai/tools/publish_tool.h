#pragma once
// The assistant's publish tool: starts a publish intent as the work login.
#include "ai/tools/mcp_tool.h"

namespace velto {

// "publish.create_intent": a publish intent for the given platforms, which the
// publish screens then list, review and hand off. Leaving the application cannot be
// undone, so it always asks first.
class PublishCreateIntentTool : public McpTool {
public:
    PublishCreateIntentTool();
    QCoro::Task<ToolResult> invoke(ToolCall call, ToolContext context) const override;
};

} // namespace velto
