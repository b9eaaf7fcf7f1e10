#include "care/care_module.h"

#include "care/care_api_service.h"
#include "care/pacts_api_service.h"

namespace velto {

void declareCareProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, careApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, careEventsFilterProvider);
    VELTO_DECLARE_PROVIDER(c, careEventsProvider);
    VELTO_DECLARE_PROVIDER(c, careUpcomingProvider);
    VELTO_DECLARE_PROVIDER(c, pactsApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, pactsListProvider);
}

AreaModule careModule() { return {.name = "care", .declareProviders = declareCareProviders}; }

} // namespace velto
