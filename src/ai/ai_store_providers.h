#pragma once
// The assistant's stores and the agent bridge client. The stores keep everything
// under the work space's name whichever space is active; the bridge acts as the
// work login, reading its session at every request.
#include "ai/agent_bridge_service.h"
#include "ai/ai_conversation_store.h"
#include "ai/ai_key_store.h"
#include "ai/mcp_server_store.h"
#include "ai/oauth_pkce_service.h"
#include "foundation/app_container.h"

#include <memory>

namespace velto {

// Keys, hosts and consents of the vendors of `kAiProviders`.
VELTO_PROVIDER_KEY(aiKeyStoreProvider, AiKeyStore);
std::shared_ptr<AiKeyStore> aiKeyStoreProvider(AppContainer &c);

VELTO_PROVIDER_KEY(aiConversationStoreProvider, AiConversationStore);
std::shared_ptr<AiConversationStore> aiConversationStoreProvider(AppContainer &c);

VELTO_PROVIDER_KEY(mcpServerStoreProvider, McpServerStore);
std::shared_ptr<McpServerStore> mcpServerStoreProvider(AppContainer &c);

VELTO_PROVIDER_KEY(oauthPkceServiceProvider, OAuthPkceService);
std::shared_ptr<OAuthPkceService> oauthPkceServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(agentBridgeServiceProvider, AgentBridgeService);
std::shared_ptr<AgentBridgeService> agentBridgeServiceProvider(AppContainer &c);

// Whether `host` is the service's own domain (the host of its API) or below it.
bool isVeltoMcpHost(AppContainer &c, const QString &host);

} // namespace velto
