#pragma once
// The work AI service of the to-do screens. It holds only the credential store and
// the vendor's address: the key and the consent are read anew at every call.
#include "foundation/app_container.h"
#include "todos/work_mcp_service.h"

#include <memory>

namespace velto {

VELTO_PROVIDER_KEY(workMcpServiceProvider, WorkMcpService);
std::shared_ptr<WorkMcpService> workMcpServiceProvider(AppContainer &c);

} // namespace velto
