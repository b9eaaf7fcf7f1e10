#include "ai/ai_module.h"

#include "ai/agent_events.h"
#include "ai/ai_provider.h"

namespace velto {

void declareAiProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, agentEventsProvider);
    VELTO_DECLARE_PROVIDER(c, kAiProviders);
}

AreaModule aiModule() { return {.name = "ai", .declareProviders = declareAiProviders}; }

} // namespace velto
