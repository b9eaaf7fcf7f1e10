/*
 * Defines registry lookup and spec building, plus the providers that assemble the registry from
 * the built-in tools followed by whatever external tool list has loaded. The registry is rebuilt
 * only when the external list changes, so callers share one registry object between changes.
 */
#include "ai/tools/tool_registry.h"

#include "ai/tools/publish_tool.h"
#include "ai/tools/todo_tool.h"

namespace velto {

std::shared_ptr<const McpTool> ToolRegistry::byName(const QString &name) const
{
    // A linear scan. With duplicate names the earlier tool wins, so a built-in shadows an external
    // tool of the same name.
    for (const auto &tool : m_tools)
        if (tool->name() == name)
            return tool;
    return nullptr;
}

std::vector<ToolSpec> ToolRegistry::toSpecs() const
{
    std::vector<ToolSpec> specs;
    specs.reserve(m_tools.size());
    for (const auto &tool : m_tools)
        specs.push_back(ToolSpec{tool->name(), tool->description(), tool->inputSchema()});
    return specs;
}

AsyncProvider<McpToolList> &externalMcpToolsProvider(AppContainer &c)
{
    return *c.get(externalMcpToolsProviderKey, [] {
        return std::make_shared<AsyncProvider<McpToolList>>([]() -> QCoro::Task<McpToolList> { co_return {}; });
    });
}

McpToolList builtInTools()
{
    // Built once, so every registry holds the same built-in tool objects.
    static const McpToolList tools{std::make_shared<TodoListTool>(), std::make_shared<TodoCreateTool>(),
                                   std::make_shared<PublishCreateIntentTool>()};
    return tools;
}

std::shared_ptr<const ToolRegistry> toolRegistryProvider(AppContainer &c)
{
    auto slot = c.get(toolRegistryProviderKey, [] { return std::make_shared<ToolRegistrySlot>(); });
    const AsyncValue<McpToolList> &loaded = externalMcpToolsProvider(c).value();
    // While loading or after a failure, the external list counts as empty.
    McpToolList external = loaded.hasValue() ? *loaded.value : McpToolList{};
    // Lists compare by the pointers they hold, so a reload that returns the same tool objects
    // keeps the current registry.
    if (!slot->registry || slot->external != external) {
        McpToolList tools = builtInTools();
        tools.insert(tools.end(), external.begin(), external.end());
        slot->registry = std::make_shared<const ToolRegistry>(std::move(tools));
        slot->external = std::move(external);
    }
    return slot->registry;
}

} // namespace velto
