#include "todos/todos_module.h"

#include "router/screen_registry.h"
#include "todos/todo_events.h"
#include "todos/todo_ipc_server.h"
#include "todos/ui/todo_import_wizard_screen.h"
#include "todos/work_todos_api_service.h"

namespace velto {

void declareTodosProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, todoEventsProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosProvider);
    VELTO_DECLARE_PROVIDER(c, workTodoCategoriesProvider);
    // The editor's loopback endpoint
    VELTO_DECLARE_PROVIDER(c, todoIpcServerProvider);
}

void registerTodosScreens(ScreenRegistry &registry)
{
    // The outline import
    registry.add(ScreenId::TodoImportWizardScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new TodoImportWizardScreen(c, &nav);
    });
}

AreaModule todosModule()
{
    return {.name = "todos", .declareProviders = declareTodosProviders, .registerScreens = registerTodosScreens};
}

} // namespace velto
