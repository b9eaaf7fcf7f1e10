#include "todos/work_todos_api_service.h"

#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "core/work_scoped.h"
#include "crypto/crypto_providers.h"
#include "crypto/todo_crypto_service.h"
#include "foundation/codec.h"
#include "foundation/json_list.h"
#include "foundation/off_thread_read.h"

#include <optional>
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

// An answer this long is read on a pool thread: thousands of records read on the UI
// thread would hold it for one long turn. A short one is read at once.
constexpr qsizetype kReadOffThreadFrom = 64 * 1024;

QCoro::Task<Json> todoArrayOffThread(QByteArray body, const char *what)
{
    if (body.size() < kReadOffThreadFrom)
        co_return todoArray(body, what);
    auto read = [body = std::move(body), what] { return todoArray(body, what); };
    co_return co_await readOffUiThread<Json>(std::move(read));
}

// How many texts open in one call of the library. Each window's answer is read in
// one turn of the event loop: a bounded window keeps each turn short however long
// the list, and the next window is already opening while this one is read.
constexpr std::size_t kOpenWindow = 256;

// Opens the text under `textKey` of every element (bound to its "id" when
// `bindToId`), a window at a time, and reads each element with its opened text in
// the list's order. A malformed element fails the whole list, but only after every
// opening has finished, so no opening is left running behind the failure.
template <typename Record>
QCoro::Task<QList<Record>> readOpened(Json list, SealedTextOpener opener, const char *textKey, bool bindToId,
                                      Record (*read)(const Json &, const QString &))
{
    const std::size_t count = list.size();
    const auto window = [&](std::size_t from) {
        QList<SealedText> texts;
        const std::size_t to = std::min(count, from + kOpenWindow);
        texts.reserve(qsizetype(to - from));
        for (std::size_t i = from; i < to; ++i)
            texts.append({jsonText(list[i], textKey), bindToId ? jsonText(list[i], "id") : QString()});
        return opener.openMany(std::move(texts), kTitleKind);
    };
    QList<Record> out;
    out.reserve(qsizetype(count));
    std::exception_ptr firstError;
    std::optional<QCoro::Task<QList<QString>>> next;
    if (count > 0)
        next.emplace(window(0));
    for (std::size_t from = 0; from < count; from += kOpenWindow) {
        QCoro::Task<QList<QString>> current = std::move(*next);
        next.reset();
        if (from + kOpenWindow < count)
            next.emplace(window(from + kOpenWindow));
        const QList<QString> opened = co_await std::move(current);
        for (std::size_t i = from; i < from + std::size_t(opened.size()); ++i) {
            try {
                out.append(read(list[i], opened[qsizetype(i - from)]));
            } catch (...) {
                if (!firstError)
                    firstError = std::current_exception();
            }
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
    co_return out;
}

} // namespace

WorkTodosApiService::WorkTodosApiService(AuthSessionFacade auth, std::shared_ptr<TodoCryptoService> crypto,
                                         QString scope, RestOptions options)
    : RestService(std::move(auth), std::move(options)), m_crypto(crypto), m_opener(std::move(crypto), scope),
      m_scope(std::move(scope))
{}

QCoro::Task<QString> WorkTodosApiService::open(QString sealed, QString itemId) const
{
    return m_opener.open(std::move(sealed), kTitleKind, std::move(itemId));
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
    co_return co_await openedTodo(response.jsonObject("WorkTodo"));
}

QCoro::Task<QList<WorkTodo>> WorkTodosApiService::listTodos() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const SealedTextOpener opener = m_opener;
    const RestResponse response = co_await http->get(kTodosPath, auth);
    QCoro::Task<Json> parsing = todoArrayOffThread(response.body, "to-dos");
    Json list = co_await std::move(parsing);
    QCoro::Task<QList<WorkTodo>> reading =
        readOpened(std::move(list), opener, "title_ciphertext", true, &WorkTodo::fromJson);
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
    co_return co_await openedTodo(response.jsonObject("WorkTodo"));
}

QCoro::Task<QList<WorkTodoCategory>> WorkTodosApiService::listCategories() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const SealedTextOpener opener = m_opener;
    const RestResponse response = co_await http->get(kTodosPath + QStringLiteral("/categories"), auth);
    Json list = todoArray(response.body, "to-do categories");
    QCoro::Task<QList<WorkTodoCategory>> reading =
        readOpened(std::move(list), opener, "name_ciphertext", false, &WorkTodoCategory::fromJson);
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
