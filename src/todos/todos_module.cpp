#include "todos/todos_module.h"

#include "router/screen_registry.h"
#include "todos/todo_events.h"
#include "todos/ui/work_ai_settings_screen.h"
#include "todos/work_ai_providers.h"
#include "todos/work_todos_api_service.h"

namespace velto {

void declareTodosProviders(AppContainer &c)
{
    VELTO_DECLARE_PROVIDER(c, todoEventsProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosProvider);
    VELTO_DECLARE_PROVIDER(c, workTodoCategoriesProvider);
    // The work AI features.
    VELTO_DECLARE_PROVIDER(c, workMcpServiceProvider);
}

void registerTodosScreens(ScreenRegistry &registry)
{
    // The work AI features.
    registry.add(ScreenId::WorkAiSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new WorkAiSettingsScreen(c, &nav);
    });
}

AreaModule todosModule()
{
    return {.name = "todos", .declareProviders = declareTodosProviders, .registerScreens = registerTodosScreens};
}

} // namespace velto
