#pragma once
// The work to-do endpoints of the fake service. Sealed values are kept exactly as
// sent; the service never sees a plain title.
//   GET   /v1/todos                 the bearer's to-dos, in the order they were made
//   POST  /v1/todos                 {"id","title_ciphertext",["parent_id"],"status","origin","sort_order"}:
//                                   the record as stored, 201; 422 "invalid_todo", 409 "todo_exists"
//   PATCH /v1/todos/:id             {"status"}: the changed record; 404 "todo_not_found", 422 "invalid_todo"
//   GET   /v1/todos/categories      the bearer's categories (hook: `seedCategory`)
// Every change sends a "todo_update" frame {"todo_id"} to each open socket of the
// to-do's account. Every route answers 401 without a known token.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>

namespace velto::test {

class FakeService;

struct FakeTodo {
    QString owner;
    Json record; // as answered: the sent keys, "created_at", "updated_at" and the rest as null
};

struct FakeTodos {
    QList<FakeTodo> todos;
    QHash<QString, QList<Json>> categories; // per account, as answered

    FakeTodo *todo(const QString &id);
    // What the service holds of one to-do (an empty object when there is none).
    Json record(const QString &id) const;
    // A category with a name sealed by the test; its id.
    QString seedCategory(const QString &account, const QString &sealedName);
    // A service that swaps what it stores: `toId` gets the sealed title of `fromId`.
    void moveTitle(const QString &fromId, const QString &toId);
    int nextCategory = 1;
};

// The "todo_update" frame to every socket of the account; the routes send it after
// each change, and tests use it for changes made behind the service's back.
void pushTodoUpdate(FakeService &service, const QString &account, const QString &todoId);

} // namespace velto::test
