#include "todos/todos_module.h"

#include "router/screen_registry.h"
#include "todos/publish_service.h"
#include "todos/todo_events.h"
#include "todos/todo_ipc_server.h"
#include "todos/todo_prefs.h"
#include "todos/ui/todo_import_wizard_screen.h"
#include "todos/ui/work_ai_settings_screen.h"
#include "todos/ui/work_todos_panel_screen.h"
#include "todos/ui/publish_list_screen.h"
#include "todos/ui/publish_preview_screen.h"
#include "todos/work_ai_providers.h"
#include "todos/work_todos_api_service.h"
// Collaboration
#include "todos/ui/work_todo_detail_screen.h"
#include "todos/todo_review_book.h"
#include "todos/work_todo_collab_service.h"

namespace velto {

void declareTodosProviders(AppContainer &c)
{
    // Each provider is declared through the same macro, so it is named on the container here.
    VELTO_DECLARE_PROVIDER(c, todoEventsProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosApiServiceProvider);
    VELTO_DECLARE_PROVIDER(c, workTodosProvider);
    VELTO_DECLARE_PROVIDER(c, workTodoCategoriesProvider);
    VELTO_DECLARE_PROVIDER(c, todoPrefsProvider);
    // The work AI features.
    VELTO_DECLARE_PROVIDER(c, workMcpServiceProvider);
    // The editor's loopback endpoint
    VELTO_DECLARE_PROVIDER(c, todoIpcServerProvider);
    // Publish intents
    VELTO_DECLARE_PROVIDER(c, publishServiceProvider);
    // Collaboration: hand-off, review and comments.
    VELTO_DECLARE_PROVIDER(c, workTodoCollabServiceProvider);
    VELTO_DECLARE_PROVIDER(c, todoReviewBookProvider);
}

void registerTodosScreens(ScreenRegistry &registry)
{
    // Each factory receives the container, the navigator and the route match, and returns a newly
    // allocated screen that is given the navigator by pointer; most of them ignore the match.
    registry.add(ScreenId::WorkTodosPanelScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new WorkTodosPanelScreen(c, &nav);
    });
    // The outline import
    registry.add(ScreenId::TodoImportWizardScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new TodoImportWizardScreen(c, &nav);
    });
    // The work AI features.
    registry.add(ScreenId::WorkAiSettingsScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new WorkAiSettingsScreen(c, &nav);
    });
    // Publish intents
    registry.add(ScreenId::PublishListScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &) {
        return new PublishListScreen(c, &nav);
    });
    registry.add(ScreenId::PublishPreviewScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        // The preview screen takes its intent id from the text field of the match's leaf.
        return new PublishPreviewScreen(c, &nav, m.leaf().text(QStringLiteral("intentId")));
    });
    // Collaboration: the detail of one to-do.
    registry.add(ScreenId::WorkTodoDetailScreen, [](AppContainer &c, NavigatorModel &nav, const RouteMatch &m) {
        return new WorkTodoDetailScreen(c, &nav, m.pathParams.value(QStringLiteral("todoId")));
    });
}

// Designated initialisers fill the module's name, its two registration hooks and the extend hook
// in declaration order.
AreaModule todosModule()
{
    return {.name = "todos",
            .declareProviders = declareTodosProviders,
            .registerScreens = registerTodosScreens,
            .extend = makeTodoEventsOnFirstFrame};
}

} // namespace velto
