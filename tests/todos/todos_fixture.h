#pragma once
// To-do tests on the fake service: a member whose work login exists, sealing through
// the real native library.
#include "../crypto/native_lib_support.h"
#include "../work/work_fixture.h"
#include "crypto/crypto_providers.h"
#include "crypto/todo_crypto_service.h"
#include "fake_todos.h"
#include "todos/work_todos_api_service.h"

#include <gtest/gtest.h>

namespace velto::test {

class TodosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
    }
    FakeTodos &fake() { return service.state<FakeTodos>(); }
    // A title sealed as the client seals it, for a to-do put straight into the fake.
    QString sealFor(AppContainer &c, const QString &scope, const QString &title, const QString &id)
    {
        return runTask(todoCryptoServiceProvider(c)->encrypt(title, QStringLiteral("title"), scope, id));
    }
    // A to-do of `owner` stored as the service would keep it.
    void seedTodo(WorkClient &member, const QString &id, const QString &title, const QString &status = "open",
                  std::optional<QString> parent = std::nullopt, int sortOrder = 0,
                  const QString &createdAt = QStringLiteral("2026-03-01T09:00:00Z"))
    {
        Json r = Json::object();
        r["id"] = ss(id);
        r["title_ciphertext"] = ss(sealFor(*member.c, member.work.spaceId, title, id));
        r["parent_id"] = parent ? Json(ss(*parent)) : Json();
        r["status"] = ss(status);
        r["origin"] = "manual";
        r["sort_order"] = sortOrder;
        r["created_at"] = ss(createdAt);
        fake().todos.append({member.id(), r});
    }

    FakeService service;
};

} // namespace velto::test
