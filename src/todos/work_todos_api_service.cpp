#include "todos/work_todos_api_service.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "core/work_scoped.h"
#include "crypto/crypto_providers.h"
#include "crypto/todo_crypto_service.h"
#include "foundation/codec.h"
#include "foundation/json_list.h"

#include <vector>

namespace velto {

namespace {

const QString kTodosPath = QStringLiteral("/todos");
const QString kTitleKind = QStringLiteral("title");

QString jsonText(const Json &json, const char *key)
{
    if (!json.is_object())
        return {};
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

Json todoAnswer(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        throw FormatError(QStringLiteral("%1: expected a JSON object, got nothing").arg(QLatin1String(what)));
    Json json = parseJson(body, JsonLimits::reply());
    if (!json.is_object())
        throw FormatError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return json;
}

// A null answer is an empty list; anything else but an array fails.
Json todoArray(const QByteArray &body, const char *what)
{
    if (body.trimmed().isEmpty())
        return Json::array();
    Json json = parseJson(body, JsonLimits::reply());
    if (json.is_null())
        return Json::array();
    if (!json.is_array())
        throw FormatError(QStringLiteral("%1: expected a JSON list").arg(QLatin1String(what)));
    return json;
}

// Awaits the openings in the list's order and reads each element with its opened
// text. A malformed element fails the whole list, but only after every opening has
// finished, so no opening is left running behind the failure.
template <typename Record>
QCoro::Task<QList<Record>> readOpened(Json list, std::vector<QCoro::Task<QString>> openings,
                                      Record (*read)(const Json &, const QString &))
{
    QList<Record> out;
    out.reserve(qsizetype(list.size()));
    std::exception_ptr firstError;
    std::size_t i = 0;
    for (auto &opening : openings) {
        const QString opened = co_await std::move(opening);
        try {
            out.append(read(list[i], opened));
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
        ++i;
    }
    if (firstError)
        std::rethrow_exception(firstError);
    co_return out;
}

} // namespace

WorkTodosApiService::WorkTodosApiService(AuthSessionFacade auth, std::shared_ptr<TodoCryptoService> crypto,
                                         QString scope, RestOptions options)
    : RestService(std::move(auth), std::move(options)), m_crypto(std::move(crypto)), m_scope(std::move(scope))
{}

QCoro::Task<QString> WorkTodosApiService::open(QString sealed, QString itemId) const
{
    const auto crypto = m_crypto;
    const QString scope = m_scope;
    std::optional<QString> plain;
    try {
        plain = co_await crypto->decrypt(sealed, kTitleKind, scope, itemId);
    } catch (const std::exception &) {
        // Even a damaged scope key on this device must not fail the list.
    }
    co_return plain ? *plain : kTodoUnopened;
}

QCoro::Task<WorkTodo> WorkTodosApiService::openedTodo(Json json) const
{
    // The title opens bound to the id the answer names: a title moved to another
    // to-do does not open.
    const QString title = co_await open(jsonText(json, "title_ciphertext"), jsonText(json, "id"));
    co_return WorkTodo::fromJson(json, title);
}

QCoro::Task<WorkTodo> WorkTodosApiService::createTodo(QString title, CreateTodoOptions options) const
{
    const QString id = newTodoId();
    const auto crypto = m_crypto;
    const QString sealed = co_await crypto->encrypt(title, kTitleKind, m_scope, id);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = createTodoBody(id, sealed, options.parentId, options.status, options.origin, options.sortOrder);
    const RestResponse response = co_await http->post(kTodosPath, body, auth);
    co_return co_await openedTodo(todoAnswer(response.body, "WorkTodo"));
}

QCoro::Task<QList<WorkTodo>> WorkTodosApiService::listTodos() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(kTodosPath, auth);
    Json list = todoArray(response.body, "to-dos");
    // Every title starts opening before any is awaited.
    std::vector<QCoro::Task<QString>> openings;
    openings.reserve(list.size());
    for (const Json &element : list)
        openings.push_back(open(jsonText(element, "title_ciphertext"), jsonText(element, "id")));
    QCoro::Task<QList<WorkTodo>> reading = readOpened(std::move(list), std::move(openings), &WorkTodo::fromJson);
    co_return co_await std::move(reading);
}

QCoro::Task<WorkTodo> WorkTodosApiService::patchTodo(QString todoId, TodoStatus status) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["status"] = ss(todoStatusWire(status));
    // One segment, whatever the id holds: an id from elsewhere never reaches another path.
    const RestResponse response = co_await http->patch(kTodosPath + QLatin1Char('/') + pathSegment(todoId), body, auth);
    co_return co_await openedTodo(todoAnswer(response.body, "WorkTodo"));
}

QCoro::Task<QList<WorkTodoCategory>> WorkTodosApiService::listCategories() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(kTodosPath + QStringLiteral("/categories"), auth);
    Json list = todoArray(response.body, "to-do categories");
    std::vector<QCoro::Task<QString>> openings;
    openings.reserve(list.size());
    for (const Json &element : list)
        openings.push_back(open(jsonText(element, "name_ciphertext"), QString()));
    QCoro::Task<QList<WorkTodoCategory>> reading =
        readOpened(std::move(list), std::move(openings), &WorkTodoCategory::fromJson);
    co_return co_await std::move(reading);
}

std::shared_ptr<WorkTodosApiService> workTodosApiServiceProvider(AppContainer &c)
{
    return workScoped(c, workTodosApiServiceProviderKey, [&c](AuthSessionFacade auth) {
        const auto &session = auth.currentSession();
        const QString scope = session && !session->spaceId.isEmpty() ? session->spaceId : QStringLiteral("work");
        return std::make_shared<WorkTodosApiService>(std::move(auth), todoCryptoServiceProvider(c), scope,
                                                     standardRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<QList<WorkTodo>> &workTodosProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(workTodosProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<WorkTodo>>>([container]() -> QCoro::Task<QList<WorkTodo>> {
            const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(*container);
            co_return co_await api->listTodos();
        });
    });
}

AsyncProvider<QList<WorkTodoCategory>> &workTodoCategoriesProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(workTodoCategoriesProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<WorkTodoCategory>>>(
            [container]() -> QCoro::Task<QList<WorkTodoCategory>> {
                const std::shared_ptr<WorkTodosApiService> api = workTodosApiServiceProvider(*container);
                co_return co_await api->listCategories();
            });
    });
}

void invalidateWorkTodos(AppContainer &c)
{
    if (const auto loader = c.peek(workTodosProviderKey))
        loader->invalidate();
}

} // namespace velto
