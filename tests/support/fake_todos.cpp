#include "fake_todos.h"
#include "fake_account.h"
#include "fake_service.h"

namespace velto::test {

FakeTodo *FakeTodos::todo(const QString &id)
{
    for (FakeTodo &t : todos)
        if (qs(t.record.value("id", std::string())) == id)
            return &t;
    return nullptr;
}

Json FakeTodos::record(const QString &id) const
{
    for (const FakeTodo &t : todos)
        if (qs(t.record.value("id", std::string())) == id)
            return t.record;
    return Json::object();
}

QString FakeTodos::seedCategory(const QString &account, const QString &sealedName)
{
    const QString id = QStringLiteral("cat-%1").arg(nextCategory++);
    Json c = Json::object();
    c["id"] = ss(id);
    c["name_ciphertext"] = ss(sealedName);
    c["color_hint"] = nullptr;
    c["sort_order"] = int(categories.value(account).size());
    categories[account].append(c);
    return id;
}

void FakeTodos::moveTitle(const QString &fromId, const QString &toId)
{
    FakeTodo *from = todo(fromId);
    FakeTodo *to = todo(toId);
    if (from && to)
        to->record["title_ciphertext"] = from->record["title_ciphertext"];
}

void pushTodoUpdate(FakeService &service, const QString &account, const QString &todoId)
{
    Json payload = Json::object();
    payload["todo_id"] = ss(todoId);
    service.pushToAccount(account, service.wsFrame(QStringLiteral("todo_update"), payload));
}

namespace {

bool todoTextOrNull(const Json &body, const char *key)
{
    return !body.contains(key) || body[key].is_string() || body[key].is_null();
}

bool validTodoBody(const Json &body)
{
    if (!body.is_object() || !isText(body, "id") || !isText(body, "title_ciphertext"))
        return false;
    if (body.contains("sort_order") && !body["sort_order"].is_number())
        return false;
    for (const char *key : {"parent_id", "status", "origin", "body_ciphertext", "category_id"})
        if (!todoTextOrNull(body, key))
            return false;
    return true;
}

} // namespace

void installTodosFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    const auto who = [svc](const FakeRequest &req) {
        const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
        return a ? a->accountId : QString();
    };
    const auto authed = [who](auto handler) {
        return [who, handler](const FakeRequest &req) {
            const QString account = who(req);
            if (account.isEmpty())
                return FakeResponse::unauthorized();
            return handler(req, account);
        };
    };

    service.route("GET", QStringLiteral("/v1/todos"), authed([svc](const FakeRequest &, const QString &account) {
                      Json out = Json::array();
                      for (const FakeTodo &t : svc->state<FakeTodos>().todos)
                          if (t.owner == account)
                              out.push_back(t.record);
                      return FakeResponse::json(out);
                  }));
    service.route("GET", QStringLiteral("/v1/todos/categories"),
                  authed([svc](const FakeRequest &, const QString &account) {
                      Json out = Json::array();
                      for (const Json &c : svc->state<FakeTodos>().categories.value(account))
                          out.push_back(c);
                      return FakeResponse::json(out);
                  }));
    service.route("POST", QStringLiteral("/v1/todos"), authed([svc](const FakeRequest &req, const QString &account) {
                      const Json body = req.json();
                      if (!validTodoBody(body))
                          return FakeResponse::error(422, QStringLiteral("invalid_todo"));
                      FakeTodos &todos = svc->state<FakeTodos>();
                      const QString id = qs(body["id"].get<std::string>());
                      if (todos.todo(id))
                          return FakeResponse::error(409, QStringLiteral("todo_exists"));
                      Json record = body;
                      for (const char *key : {"parent_id", "body_ciphertext", "category_id", "due_at", "completed_at"})
                          if (!record.contains(key))
                              record[key] = nullptr;
                      record["created_at"] = ss(nowIso());
                      record["updated_at"] = record["created_at"];
                      todos.todos.append({account, record});
                      pushTodoUpdate(*svc, account, id);
                      return FakeResponse::json(record, 201);
                  }));
    service.route(
        "PATCH", QStringLiteral("/v1/todos/:id"), authed([svc](const FakeRequest &req, const QString &account) {
            FakeTodos &todos = svc->state<FakeTodos>();
            const QString id = req.params.value(QStringLiteral("id"));
            FakeTodo *t = todos.todo(id);
            if (!t || t->owner != account)
                return FakeResponse::error(404, QStringLiteral("todo_not_found"));
            const Json body = req.json();
            if (!body.is_object() || !isText(body, "status"))
                return FakeResponse::error(422, QStringLiteral("invalid_todo"));
            t->record["status"] = body["status"];
            t->record["updated_at"] = ss(nowIso());
            t->record["completed_at"] = body["status"] == "done" ? Json(t->record["updated_at"]) : Json(nullptr);
            const Json record = t->record;
            pushTodoUpdate(*svc, account, id);
            return FakeResponse::json(record);
        }));
}

} // namespace velto::test
