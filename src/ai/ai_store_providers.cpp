/*
 * Wires the assistant's stores, the OAuth PKCE service and the agent bridge into the app
 * container. Each function fetches its object under its own key. Its factory builds the object
 * from other container providers: the credential store, the failure reporter, the back-end list or
 * the settings.
 */
#include "ai/ai_store_providers.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/foundation_providers.h"

#include <QUrl>

namespace velto {

std::shared_ptr<AiKeyStore> aiKeyStoreProvider(AppContainer &c)
{
    // The key store gets the back-end list as well, so it works from the same vendors the screens
    // list.
    return c.get(aiKeyStoreProviderKey,
                 [&c] { return std::make_shared<AiKeyStore>(credentialStoreProvider(c), kAiProviders(c)); });
}

std::shared_ptr<AiConversationStore> aiConversationStoreProvider(AppContainer &c)
{
    return c.get(aiConversationStoreProviderKey, [&c] {
        // The conversation and MCP stores both share the credential store and report failures
        // through the container's reporter.
        return std::make_shared<AiConversationStore>(credentialStoreProvider(c), failureReporterProvider(c));
    });
}

std::shared_ptr<McpServerStore> mcpServerStoreProvider(AppContainer &c)
{
    return c.get(mcpServerStoreProviderKey, [&c] {
        return std::make_shared<McpServerStore>(credentialStoreProvider(c), failureReporterProvider(c));
    });
}

std::shared_ptr<OAuthPkceService> oauthPkceServiceProvider(AppContainer &c)
{
    return c.get(oauthPkceServiceProviderKey,
                 [&c] { return std::make_shared<OAuthPkceService>(credentialStoreProvider(c)); });
}

std::shared_ptr<AgentBridgeService> agentBridgeServiceProvider(AppContainer &c)
{
    return c.get(agentBridgeServiceProviderKey, [&c] {
        // Both callbacks keep this pointer and look services up at each call, so the container
        // must outlive the bridge service.
        AppContainer *container = &c;
        return std::make_shared<AgentBridgeService>(
            [container]() -> std::optional<AuthSession> {
                // Read on every call, so a later login or logout shows up without rebuilding the
                // service.
                return spaceSessionServiceProvider(*container)->workSession();
            },
            [container] { return agentEventsProvider(*container); },
            AgentBridgeService::restOptions(c.settings().apiOrigin));
    });
}

bool isVeltoMcpHost(AppContainer &c, const QString &host)
{
    // Compares against the host part of the configured API origin.
    return isVeltoMcpHost(host, QUrl(c.settings().apiOrigin).host());
}

} // namespace velto
