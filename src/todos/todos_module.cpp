#include "todos/todos_module.h"

#include "todos/todo_events.h"
#include "todos/work_ai_providers.h"

namespace velto {

void declareTodosProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, todoEventsProvider);
    // The work AI features.
    VELTO_DECLARE_PROVIDER(c, workMcpServiceProvider);
}

AreaModule todosModule() { return {.name = "todos", .declareProviders = declareTodosProviders}; }

} // namespace velto
