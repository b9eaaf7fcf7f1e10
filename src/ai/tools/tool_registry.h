#pragma once
// The tools the model may call, in the order they are described to the vendor.
#include "ai/ai_provider.h"
#include "ai/tools/mcp_tool.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"

#include <memory>
#include <vector>

namespace velto {

class ToolRegistry {
public:
    explicit ToolRegistry(McpToolList tools) : m_tools(std::move(tools)) {}

    const McpToolList &tools() const { return m_tools; }
    // The first tool whose name equals `name` exactly (case-sensitive); null when none.
    std::shared_ptr<const McpTool> byName(const QString &name) const;
    // One `ToolSpec` per tool, in order: what the model is offered.
    std::vector<ToolSpec> toSpecs() const;

private:
    McpToolList m_tools;
};

// Tools offered by configured MCP servers. Such servers are never contacted: the
// list completes at once, empty, and the stored server entries are not read.
VELTO_PROVIDER_KEY(externalMcpToolsProvider, AsyncProvider<McpToolList>);
AsyncProvider<McpToolList> &externalMcpToolsProvider(AppContainer &c);

// The registry's slot: the registry and the external tools it was built with.
struct ToolRegistrySlot {
    std::shared_ptr<const ToolRegistry> registry;
    McpToolList external;
};

// Kept: the three built-in tools ("todo.list", "todo.create", "publish.create_intent")
// followed by the external tools loaded at the time (none while they load or after
// they failed); a new value of the external tools builds it again.
VELTO_PROVIDER_KEY(toolRegistryProvider, ToolRegistrySlot);
std::shared_ptr<const ToolRegistry> toolRegistryProvider(AppContainer &c);

// The built-in tools, in registry order.
McpToolList builtInTools();

} // namespace velto
