/*
 * Hands out the container's work AI service under its key; the factory builds it from the
 * credential store and the API base, with no network manager, requiring https unless plain-HTTP
 * vendors are allowed.
 */
#include "todos/work_ai_providers.h"

#include "foundation/foundation_providers.h"

namespace velto {

std::shared_ptr<WorkMcpService> workMcpServiceProvider(AppContainer &c)
{
    return c.get(workMcpServiceProviderKey, [&c] {
        return std::make_shared<WorkMcpService>(credentialStoreProvider(c), c.settings().anthropicApiBase(), nullptr,
                                                !c.settings().plainHttpVendors);
    });
}

} // namespace velto
