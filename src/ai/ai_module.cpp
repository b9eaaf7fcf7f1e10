/*
 * Wires the AI area into the app. declareAiProviders declares the area's providers in the
 * container. registerAiScreens maps each AI screen id to a factory that builds the screen from the
 * container, the navigator and the route match. aiModule bundles both under the area name.
 */
#include "ai/ai_module.h"

#include "ai/agent_events.h"
#include "ai/ai_provider.h"
#include "ai/ai_store_providers.h"
#include "ai/tools/tool_call_orchestrator.h"
#include "ai/tools/tool_registry.h"
#include "ai/ui/agent_thread_view_screen.h"
#include "ai/ui/agent_threads_screen.h"
#include "ai/ui/ai_chat_list_screen.h"
#include "ai/ui/ai_chat_screen.h"
#include "ai/ui/ai_providers_screen.h"
#include "ai/ui/ai_turn_runner.h"
#include "ai/ui/mcp_server_settings_screen.h"
#include "router/screen_registry.h"

namespace velto {

void declareAiProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, agentEventsProvider);
    VELTO_DECLARE_PROVIDER(c, kAiProviders);
    // Keys and consents, stored chats, MCP entries and the agent bridge.
    VELTO_DECLARE_PROVIDER(c, aiKeyStoreProvider);
    VELTO_DECLARE_PROVIDER(c, aiConversationStoreProvider);
    VELTO_DECLARE_PROVIDER(c, mcpServerStoreProvider);
    VELTO_DECLARE_PROVIDER(c, oauthPkceServiceProvider);
    VELTO_DECLARE_PROVIDER(c, agentBridgeServiceProvider);
    // The tool layer: external tools (none), the registry and the orchestrator.
    VELTO_DECLARE_PROVIDER(c, externalMcpToolsProvider);
    VELTO_DECLARE_PROVIDER(c, toolRegistryProvider);
    VELTO_DECLARE_PROVIDER(c, toolCallOrchestratorProvider);
    // What the chat screen runs a turn with.
    VELTO_DECLARE_PROVIDER(c, aiTurnRunnerProvider);
}

void registerAiScreens(ScreenRegistry &registry)
{
    // The assistant's chats and their providers.
    registry.add(ScreenId::AiProvidersScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new AiProvidersScreen(c, &nav);
    });
    registry.add(ScreenId::AiChatListScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new AiChatListScreen(c, &nav);
    });
    registry.add(ScreenId::AiChatScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The thread id comes from the route's path; a route without one passes an empty id.
        return new AiChatScreen(c, &nav, m.pathParams.value(QStringLiteral("threadId")));
    });
    // MCP tool servers and the agent's threads.
    registry.add(ScreenId::McpServerSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new McpServerSettingsScreen(c, &nav);
    });
    registry.add(ScreenId::AgentThreadsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new AgentThreadsScreen(c, &nav);
    });
    registry.add(ScreenId::AgentThreadViewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The label is optional. A missing "label" query gives none, while a present but empty one
        // gives an empty string, so the screen can tell the two apart.
        const auto label = m.query.constFind(QStringLiteral("label"));
        return new AgentThreadViewScreen(c, &nav, m.pathParams.value(QStringLiteral("threadId")),
                                         label == m.query.constEnd() ? std::nullopt : std::optional<QString>(*label));
    });
}

AreaModule aiModule()
{
    // The module is registered under the name "ai".
    return {.name = "ai", .declareProviders = declareAiProviders, .registerScreens = registerAiScreens};
}

} // namespace velto
