// The opener of the to-dos' sealed texts over the real library: bound texts open,
// the unbound form of older texts opens only where asked for, and nothing that does
// not open (another to-do, garbage, a damaged scope key) fails the call.
#include "../crypto/native_lib_support.h"
#include "crypto/todo_crypto_service.h"
#include "foundation/credential_store.h"
#include "run_task.h"
#include "todos/sealed_text_opener.h"
#include "todos/work_todo.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

using Binding = SealedTextOpener::Binding;

class SealedTextOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        crypto = std::make_shared<TodoCryptoService>(store, processCoreLib());
        bound = runTask(crypto->encrypt(QStringLiteral("묶인 메모"), kKind, kScope, QStringLiteral("t1")));
        unbound = runTask(crypto->encrypt(QStringLiteral("예전 메모"), kKind, kScope, QString()));
    }

    const QString kKind = QStringLiteral("memo");
    const QString kScope = QStringLiteral("space-w");
    std::shared_ptr<InMemoryCredentialStore> store = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<TodoCryptoService> crypto;
    QString bound;
    QString unbound;
};

TEST_F(SealedTextOpenerTest, OpensBoundTextsAndTheOlderUnboundOnesOnlyWhereAsked)
{
    const SealedTextOpener opener(crypto, kScope);
    struct Case {
        const char *what;
        QString sealed;
        QString itemId;
        QString boundOnly;
        QString alsoUnbound;
    };
    const std::vector<Case> cases{
        {"bound to its to-do", bound, QStringLiteral("t1"), QStringLiteral("묶인 메모"), QStringLiteral("묶인 메모")},
        {"moved to another to-do", bound, QStringLiteral("t2"), kTodoUnopened, kTodoUnopened},
        {"written unbound", unbound, QStringLiteral("t1"), kTodoUnopened, QStringLiteral("예전 메모")},
        {"garbage", QStringLiteral("not sealed"), QStringLiteral("t1"), kTodoUnopened, kTodoUnopened},
        {"empty", QString(), QStringLiteral("t1"), kTodoUnopened, kTodoUnopened},
    };
    QList<SealedText> all;
    QList<QString> boundOnly;
    QList<QString> alsoUnbound;
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(opener.open(c.sealed, kKind, c.itemId)), c.boundOnly) << c.what;
        EXPECT_EQ(runTask(opener.open(c.sealed, kKind, c.itemId, Binding::AlsoUnbound)), c.alsoUnbound) << c.what;
        all.append({c.sealed, c.itemId});
        boundOnly << c.boundOnly;
        alsoUnbound << c.alsoUnbound;
    }
    // Many at once answer each as one at a time does, in their order.
    EXPECT_EQ(runTask(opener.openMany(all, kKind)), boundOnly);
    EXPECT_EQ(runTask(opener.openMany(all, kKind, Binding::AlsoUnbound)), alsoUnbound);
    // Another kind or scope opens nothing.
    EXPECT_EQ(runTask(opener.open(bound, QStringLiteral("comment"), QStringLiteral("t1"))), kTodoUnopened);
    EXPECT_EQ(runTask(SealedTextOpener(crypto, QStringLiteral("space-x")).open(bound, kKind, QStringLiteral("t1"))),
              kTodoUnopened);
}

TEST_F(SealedTextOpenerTest, ADamagedScopeKeyFailsNoCall)
{
    store->poke(TodoCryptoService::scopeKeyName(kScope), QStringLiteral("!!"));
    ASSERT_THROW(runTask(crypto->decrypt(bound, kKind, kScope, QStringLiteral("t1"))), ScopeKeyError);
    const SealedTextOpener opener(crypto, kScope);
    EXPECT_EQ(runTask(opener.open(bound, kKind, QStringLiteral("t1"), Binding::AlsoUnbound)), kTodoUnopened);
    EXPECT_EQ(runTask(opener.openMany({{bound, QStringLiteral("t1")}, {unbound, QStringLiteral("t1")}}, kKind,
                                      Binding::AlsoUnbound)),
              QList<QString>({kTodoUnopened, kTodoUnopened}));
}

} // namespace
