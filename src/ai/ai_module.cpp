#include "ai/ai_module.h"

#include "ai/agent_events.h"
#include "ai/ai_provider.h"
#include "ai/ai_store_providers.h"
#include "ai/ui/agent_thread_view_screen.h"
#include "ai/ui/agent_threads_screen.h"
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
}

void registerAiScreens(ScreenRegistry &registry)
{
    // MCP tool servers and the agent's threads.
    registry.add(ScreenId::McpServerSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new McpServerSettingsScreen(c, &nav);
    });
    registry.add(ScreenId::AgentThreadsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new AgentThreadsScreen(c, &nav);
    });
    registry.add(ScreenId::AgentThreadViewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        const auto label = m.query.constFind(QStringLiteral("label"));
        return new AgentThreadViewScreen(c, &nav, m.pathParams.value(QStringLiteral("threadId")),
                                         label == m.query.constEnd() ? std::nullopt : std::optional<QString>(*label));
    });
}

AreaModule aiModule()
{
    return {.name = "ai", .declareProviders = declareAiProviders, .registerScreens = registerAiScreens};
}

} // namespace velto
