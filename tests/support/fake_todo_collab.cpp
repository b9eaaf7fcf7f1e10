#include "fake_todo_collab.h"

#include "fake_account.h"
#include "fake_service.h"
#include "fake_todos.h"

namespace velto::test {

Json *FakeTodoCollab::review(const QString &id)
{
    for (Json &r : reviews)
        if (qs(r.value("id", std::string())) == id)
            return &r;
    return nullptr;
}

Json *FakeTodoCollab::comment(const QString &id)
{
    for (Json &c : comments)
        if (qs(c.value("id", std::string())) == id)
            return &c;
    return nullptr;
}

void FakeTodoCollab::moveComment(const QString &commentId, const QString &toTodoId)
{
    if (Json *c = comment(commentId))
        (*c)["todo_id"] = ss(toTodoId);
}

void FakeTodoCollab::moveReview(const QString &reviewId, const QString &toTodoId)
{
    if (Json *r = review(reviewId))
        (*r)["todo_id"] = ss(toTodoId);
}

QString FakeTodoCollab::seedComment(const QString &todoId, const QString &author, const QString &sealedBody,
                                    const QString &createdAt)
{
    QString id = QStringLiteral("comment-%1").arg(nextId++);
    Json c = Json::object();
    c["id"] = ss(id);
    c["todo_id"] = ss(todoId);
    c["author_account_id"] = ss(author);
    c["body_ciphertext"] = ss(sealedBody);
    c["created_at"] = ss(createdAt);
    c["deleted_at"] = nullptr;
    comments.append(c);
    return id;
}

namespace {

bool collabTextOrAbsent(const Json &body, const char *key) { return !body.contains(key) || body[key].is_string(); }

// The owner and every account the to-do was handed or sent for review to.
bool collabReaches(FakeService &svc, const QString &todoId, const QString &account)
{
    const FakeTodo *t = svc.state<FakeTodos>().todo(todoId);
    if (!t)
        return false;
    if (t->owner == account)
        return true;
    const FakeTodoCollab &collab = svc.state<FakeTodoCollab>();
    const std::string id = todoId.toStdString();
    const std::string who = account.toStdString();
    for (const Json &h : collab.handoffs)
        if (h["todo_id"] == id && h["to_account_id"] == who)
            return true;
    for (const Json &r : collab.reviews)
        if (r["todo_id"] == id && r["reviewer_account_id"] == who)
            return true;
    return false;
}

void collabPush(FakeService &svc, const QString &account, const QString &type, Json payload)
{
    svc.pushToAccount(account, svc.wsFrame(type, payload));
}

} // namespace

void installTodoCollabFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // Answers 401 without a known token and 404 for a to-do the caller cannot reach.
    const auto reached = [svc](auto handler) {
        return [svc, handler](const FakeRequest &req) {
            const FakeAccount *a = svc->state<FakeAccounts>().byToken(req.bearer());
            if (!a)
                return FakeResponse::unauthorized();
            const QString todoId = req.params.value(QStringLiteral("id"));
            if (!collabReaches(*svc, todoId, a->accountId))
                return FakeResponse::error(404, QStringLiteral("todo_not_found"));
            return handler(req, a->accountId, todoId);
        };
    };

    service.route(
        "POST", QStringLiteral("/v1/todos/:id/handoff"),
        reached([svc](const FakeRequest &req, const QString &account, const QString &todoId) {
            const Json body = req.json();
            if (!body.is_object() || !isText(body, "to_account_id") || !collabTextOrAbsent(body, "memo_ciphertext") ||
                !body.contains("is_external") || !body["is_external"].is_boolean())
                return FakeResponse::error(422, QStringLiteral("invalid_body"));
            FakeTodoCollab &collab = svc->state<FakeTodoCollab>();
            Json h = Json::object();
            h["id"] = ss(QStringLiteral("handoff-%1").arg(collab.nextId++));
            h["todo_id"] = ss(todoId);
            h["from_account_id"] = ss(account);
            h["to_account_id"] = body["to_account_id"];
            h["status"] = "pending";
            h["memo_ciphertext"] = body.contains("memo_ciphertext") ? body["memo_ciphertext"] : Json();
            h["is_external"] = body["is_external"];
            h["created_at"] = ss(nowIso());
            collab.handoffs.append(h);
            Json payload = Json::object();
            payload["todo_id"] = ss(todoId);
            collabPush(*svc, qs(h["to_account_id"].get<std::string>()), QStringLiteral("todo_assigned"), payload);
            return FakeResponse::json(h, 201);
        }));
    service.route("POST", QStringLiteral("/v1/todos/:id/review"),
                  reached([svc](const FakeRequest &req, const QString &account, const QString &todoId) {
                      const Json body = req.json();
                      if (!body.is_object() || !isText(body, "reviewer_account_id") ||
                          !collabTextOrAbsent(body, "memo_ciphertext"))
                          return FakeResponse::error(422, QStringLiteral("invalid_body"));
                      FakeTodoCollab &collab = svc->state<FakeTodoCollab>();
                      Json r = Json::object();
                      r["id"] = ss(QStringLiteral("review-%1").arg(collab.nextId++));
                      r["todo_id"] = ss(todoId);
                      r["requester_account_id"] = ss(account);
                      r["reviewer_account_id"] = body["reviewer_account_id"];
                      r["status"] = "pending";
                      r["memo_ciphertext"] = body.contains("memo_ciphertext") ? body["memo_ciphertext"] : Json();
                      r["opinion_ciphertext"] = nullptr;
                      r["created_at"] = ss(nowIso());
                      collab.reviews.append(r);
                      // The reviewer hears of the review with its record and the to-do's own.
                      Json payload = Json::object();
                      payload["todo_id"] = ss(todoId);
                      payload["review"] = r;
                      payload["todo"] = svc->state<FakeTodos>().record(todoId);
                      collabPush(*svc, qs(r["reviewer_account_id"].get<std::string>()), QStringLiteral("todo_assigned"),
                                 payload);
                      return FakeResponse::json(r, 201);
                  }));
    for (const char *decision : {"approve", "reject"}) {
        const bool approve = QLatin1String(decision) == QLatin1String("approve");
        service.route("POST", QStringLiteral("/v1/todos/:id/review/:rid/") + QLatin1String(decision),
                      reached([svc, approve](const FakeRequest &req, const QString &account, const QString &todoId) {
                          FakeTodoCollab &collab = svc->state<FakeTodoCollab>();
                          Json *r = collab.review(req.params.value(QStringLiteral("rid")));
                          if (!r || (*r)["todo_id"] != todoId.toStdString())
                              return FakeResponse::error(404, QStringLiteral("review_not_found"));
                          if ((*r)["reviewer_account_id"] != account.toStdString())
                              return FakeResponse::error(403, QStringLiteral("not_reviewer"));
                          if ((*r)["status"] != "pending")
                              return FakeResponse::error(409, QStringLiteral("review_decided"));
                          if (!approve) {
                              const Json body = req.body.trimmed().isEmpty() ? Json() : req.json();
                              if (!body.is_object() || !collabTextOrAbsent(body, "reason_ciphertext"))
                                  return FakeResponse::error(422, QStringLiteral("invalid_body"));
                              (*r)["opinion_ciphertext"] =
                                  body.contains("reason_ciphertext") ? body["reason_ciphertext"] : Json();
                          }
                          (*r)["status"] = approve ? "approved" : "rejected";
                          Json payload = Json::object();
                          payload["todo_id"] = ss(todoId);
                          payload["review"] = *r;
                          collabPush(*svc, qs((*r)["requester_account_id"].get<std::string>()),
                                     QStringLiteral("todo_reviewed"), payload);
                          return FakeResponse::json(*r);
                      }));
    }
    service.route("GET", QStringLiteral("/v1/todos/:id/comments"),
                  reached([svc](const FakeRequest &, const QString &, const QString &todoId) {
                      Json out = Json::array();
                      for (const Json &c : svc->state<FakeTodoCollab>().comments)
                          if (c["todo_id"] == todoId.toStdString())
                              out.push_back(c);
                      return FakeResponse::json(out);
                  }));
    service.route("POST", QStringLiteral("/v1/todos/:id/comments"),
                  reached([svc](const FakeRequest &req, const QString &account, const QString &todoId) {
                      const Json body = req.json();
                      if (!body.is_object() || !isText(body, "body_ciphertext"))
                          return FakeResponse::error(422, QStringLiteral("invalid_body"));
                      FakeTodoCollab &collab = svc->state<FakeTodoCollab>();
                      const QString id =
                          collab.seedComment(todoId, account, qs(body["body_ciphertext"].get<std::string>()), nowIso());
                      return FakeResponse::json(*collab.comment(id), 201);
                  }));
    service.route("DELETE", QStringLiteral("/v1/todos/:id/comments/:cid"),
                  reached([svc](const FakeRequest &req, const QString &account, const QString &todoId) {
                      Json *c = svc->state<FakeTodoCollab>().comment(req.params.value(QStringLiteral("cid")));
                      if (!c || (*c)["todo_id"] != todoId.toStdString())
                          return FakeResponse::error(404, QStringLiteral("comment_not_found"));
                      if ((*c)["author_account_id"] != account.toStdString())
                          return FakeResponse::error(403, QStringLiteral("not_author"));
                      if ((*c)["deleted_at"].is_null())
                          (*c)["deleted_at"] = ss(nowIso());
                      return FakeResponse::empty();
                  }));
}

} // namespace velto::test
