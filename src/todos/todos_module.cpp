#include "todos/todos_module.h"

#include "todos/todo_events.h"

namespace velto {

void declareTodosProviders(AppContainer &c) { VELTO_DECLARE_PROVIDER(c, todoEventsProvider); }

AreaModule todosModule() { return {.name = "todos", .declareProviders = declareTodosProviders}; }

} // namespace velto
