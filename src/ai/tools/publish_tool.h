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

// A fresh idempotency key for one invocation: 16 random bytes from the secure source
// as 32 lower-case hex digits. Never the call's id: some vendors name a call by its
// tool, so every later intent would fold into the first.
QString newPublishIdempotencyKey();

} // namespace velto
