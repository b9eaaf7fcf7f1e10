#pragma once
// The to-do client: creates, lists and changes the member's to-dos and lists their
// categories, always as the work login. A title leaves the device only sealed under
// the work space's key, bound to its to-do's id; what does not open here reads
// "(복호 불가)" and never fails a call.
#include "core/rest_service.h"
#include "core/space_scoped.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "todos/sealed_text_opener.h"
#include "todos/work_todo.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct CreateTodoOptions {
    QString origin = QStringLiteral("manual");
    std::optional<QString> parentId;
    qint64 sortOrder = 0;
    TodoStatus status = TodoStatus::open;
};

class WorkTodosApiService : public RestService {
public:
    // `scope` is the work space's id, or "work" without a work login.
    WorkTodosApiService(AuthSessionFacade auth, std::shared_ptr<TodoCryptoService> crypto, QString scope,
                        RestOptions options);

    // POST /todos with a new id made here and the title sealed to it.
    QCoro::Task<WorkTodo> createTodo(QString title, CreateTodoOptions options = {}) const;
    // GET /todos; the titles open a window at a time, so no turn of the event loop
    // waits on thousands, and the list keeps the service's order.
    QCoro::Task<QList<WorkTodo>> listTodos() const;
    // PATCH /todos/{id} with the new status only.
    QCoro::Task<WorkTodo> patchTodo(QString todoId, TodoStatus status) const;
    // GET /todos/categories.
    QCoro::Task<QList<WorkTodoCategory>> listCategories() const;

    const QString &scope() const { return m_scope; }

private:
    QCoro::Task<QString> open(QString sealed, QString itemId) const;
    QCoro::Task<WorkTodo> openedTodo(Json json) const;

    std::shared_ptr<TodoCryptoService> m_crypto;
    SealedTextOpener m_opener;
    QString m_scope;
};

// Kept; acts as the work login whatever space is active, built again when that
// login appears or changes, so a client read before the work login existed is not
// stuck without a token.
VELTO_PROVIDER_KEY(workTodosApiServiceProvider, SpaceScoped<WorkTodosApiService>);
std::shared_ptr<WorkTodosApiService> workTodosApiServiceProvider(AppContainer &c);

// Auto-disposed by the screens that watch them; each load reads the client anew.
VELTO_PROVIDER_KEY(workTodosProvider, AsyncProvider<QList<WorkTodo>>);
AsyncProvider<QList<WorkTodo>> &workTodosProvider(AppContainer &c);
VELTO_PROVIDER_KEY(workTodoCategoriesProvider, AsyncProvider<QList<WorkTodoCategory>>);
AsyncProvider<QList<WorkTodoCategory>> &workTodoCategoriesProvider(AppContainer &c);

// After any change to the member's to-dos: the list reloads where it is watched,
// keeping what it shows until the answer comes; nothing when nobody watches it.
void invalidateWorkTodos(AppContainer &c);

} // namespace velto
