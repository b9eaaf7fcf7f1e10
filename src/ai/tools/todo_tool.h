#pragma once
// The assistant's two to-do tools, over the work to-do client.
#include "ai/tools/mcp_tool.h"

namespace velto {

// "todo.list": the member's work to-dos with id, title and status; changes nothing.
class TodoListTool : public McpTool {
public:
    TodoListTool();
    QCoro::Task<ToolResult> invoke(ToolCall call, ToolContext context) const override;
};

// "todo.create": adds one work to-do with the given title.
class TodoCreateTool : public McpTool {
public:
    TodoCreateTool();
    QCoro::Task<ToolResult> invoke(ToolCall call, ToolContext context) const override;
};

} // namespace velto
