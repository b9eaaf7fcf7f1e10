#include "ai/ai_module.h"

#include "ai/agent_events.h"

namespace velto {

void declareAiProviders(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, agentEventsProvider); }

AreaModule aiModule() { return {.name = "ai", .declareProviders = declareAiProviders}; }

} // namespace velto
