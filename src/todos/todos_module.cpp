#include "todos/todos_module.h"

#include "todos/todo_events.h"
#include "todos/work_todos_api_service.h"

namespace velto {

void declareTodosProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, todoEventsProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosProvider);
    VELTO_DECLARE_PROVIDER(c, workTodoCategoriesProvider);
}

AreaModule todosModule() { return {.name = "todos", .declareProviders = declareTodosProviders}; }

} // namespace velto
