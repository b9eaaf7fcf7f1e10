// The kept history: rows in their own tables of the database file, plaintexts sealed
// and bound to where they belong; damaged rows are skipped and reported.
#include "conversation/history_store.h"
#include "foundation/credential_store.h"
#include "platform/keychain_credential_store.h"
#include "run_task.h"
#include "test_container.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Every store in these tests is given this name, and the same credential store, so reopening the
// file finds what the earlier store left under it.
const QString kKeyName = QStringLiteral("velto.history.key.v1");

// Builds a row for `seq`; for example, seq 3 gets messageId "msg-3". The server time is fixed and
// the body is a JSON text message, so two calls with the same seq, text and flag give equal rows,
// which the EXPECT_EQ checks rely on.
KeptMessage row(qint64 seq, const QString &text, bool mine = false)
{
    KeptMessage m;
    m.seq = seq;
    m.messageId = QStringLiteral("msg-%1").arg(seq);
    m.serverTime = QStringLiteral("2026-03-01T10:00:00.000Z");
    m.mine = mine;
    m.plaintext = QStringLiteral(R"({"t":"text","body":"%1"})").arg(text).toUtf8();
    // The digest is taken over the plaintext with "ct" appended, not over the plaintext alone.
    m.digest = HistoryStore::digestOf(m.plaintext + "ct");
    return m;
}

// An OS credential store that can go away in the middle of a run.
class VanishingCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Each call checks `gone` first, so once it is set every read, write and remove throws
        // instead of reaching the inner store.
        check();
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        check();
        co_await m_inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        check();
        co_await m_inner.remove(key);
    }
    // Set by the test to make the store vanish and cleared to bring it back, with the inner values
    // untouched.
    bool gone = false;

private:
    void check() const
    {
        if (gone)
            throw CredentialStoreError(CredentialStoreError::Code::Unavailable, QStringLiteral("no Secret Service"));
    }
    // Keeps its values while `gone` is set, so whatever was written earlier is readable again
    // after `gone` is cleared.
    InMemoryCredentialStore m_inner;
};

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.filePath(QStringLiteral("local.sqlite3")); }
    // Every store opens the same file in `dir`; the error callback keeps only the tag, and
    // `inMemory` defaults to empty.
    std::unique_ptr<HistoryStore> open(std::shared_ptr<CredentialStore> credentials,
                                       HistoryStore::InMemoryCheck inMemory = {})
    {
        return std::make_unique<HistoryStore>(
            path(), std::move(credentials), kKeyName,
            [this](std::exception_ptr, const QString &, const QString &tag) { tags << tag; }, std::move(inMemory));
    }
    QTemporaryDir dir;
    QStringList tags;
    // Only the conversation part is changed below to make a second scope in the same file.
    const HistoryScope scope{QStringLiteral("life"), QStringLiteral("acc-a"), QStringLiteral("conv-1")};
    // Shared by every store opened on it, so a reopened store meets the same credentials.
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
};

} // namespace

TEST_F(HistoryStoreTest, PagesRowsAndKeepsFlagsAndTombstones)
{
    auto store = open(credentials);
    QList<KeptMessage> rows;
    // Even seqs are marked as mine.
    for (int seq = 1; seq <= 10; ++seq)
        rows.append(row(seq, QStringLiteral("m%1").arg(seq), seq % 2 == 0));
    runTask(store->keep(scope, rows));
    HistoryScope other = scope;
    other.conversation = QStringLiteral("conv-2");
    // Seq 99 exists only in conv-2, so it must not show up in any query on `scope`.
    runTask(store->keep(other, {row(99, QStringLiteral("elsewhere"))}));

    // The three newest rows come back oldest first: seqs 8, 9 and 10, which is rows.mid(7).
    EXPECT_EQ(runTask(store->newest(scope, 3)), rows.mid(7));
    // The two rows just below seq 8 are seqs 6 and 7, in ascending order, which is rows.mid(5, 2).
    EXPECT_EQ(runTask(store->before(scope, 8, 2)), rows.mid(5, 2));
    EXPECT_EQ(runTask(store->newestSeq(scope)), 10);
    // Seq 99 is asked for but skipped, because it belongs to the other conversation.
    EXPECT_EQ(runTask(store->bySeqs(scope, {3, 99, 5})), (QList<KeptMessage>{rows[2], rows[4]}));

    KeptMessage flags = rows[3];
    flags.reactions = {{QStringLiteral("👍"), 2, true}};
    flags.edited = true;
    KeptMessage gone = rows[4];
    gone.deleted = true;
    runTask(store->updateFlags(scope, {flags, gone}));
    const QList<KeptMessage> after = runTask(store->bySeqs(scope, {4, 5}));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0], flags);
    EXPECT_TRUE(after[1].deleted);
    // Marking a row deleted drops its plaintext in the store.
    EXPECT_TRUE(after[1].plaintext.isEmpty()); // only the tombstone is left

    // The query is trimmed and matched without regard to case, so "m1" hits both "m1" and "m10";
    // results come newest first, 10 then 1.
    const QList<KeptMessage> found = runTask(store->search(scope, QStringLiteral(" M1 ")));
    QList<qint64> foundSeqs;
    for (const KeptMessage &m : found)
        foundSeqs << m.seq;
    EXPECT_EQ(foundSeqs, (QList<qint64>{10, 1}));

    runTask(store->addPendingDelete(scope, 7));
    // Adding the same pending delete twice keeps a single entry.
    runTask(store->addPendingDelete(scope, 7));
    EXPECT_EQ(runTask(store->pendingDeletes(scope)), (QList<qint64>{7}));
    runTask(store->removePendingDelete(scope, 7));
    EXPECT_TRUE(runTask(store->pendingDeletes(scope)).isEmpty());
    // No step in this test reported a tag.
    EXPECT_TRUE(tags.isEmpty());
}

// A message relabelled with the seq of a kept one never takes its place; the same
// message (an edit, a deletion) still replaces its own row.
TEST_F(HistoryStoreTest, AnotherMessageUnderAKeptSeqIsRefusedAndReported)
{
    const KeptMessage original = row(5, QStringLiteral("the original"));
    {
        auto store = open(credentials);
        runTask(store->keep(scope, {original, row(6, QStringLiteral("six"))}));
        KeptMessage impostor = row(5, QStringLiteral("relabelled"));
        impostor.messageId = QStringLiteral("msg-new");
        KeptMessage forgedDelete = row(5, QString());
        forgedDelete.messageId = QStringLiteral("msg-other");
        forgedDelete.deleted = true;
        KeptMessage edit = row(6, QStringLiteral("six, edited"));
        edit.edited = true;
        KeptMessage anonymousTomb = row(7, QStringLiteral("seven"));
        // Seq 7 is kept first with id "msg-7", so the id-less tombstone later has a stored row to
        // land on.
        runTask(store->keep(scope, {anonymousTomb}));
        anonymousTomb.messageId.clear(); // a deletion that did not know the id
        anonymousTomb.deleted = true;
        // In one batch, seq 5 is sent under two foreign ids (both refused), seq 6 as an edit under
        // its own id (replaced), and seq 7 as a tombstone with no id (accepted). The two refusals
        // give a single conflict tag.
        runTask(store->keep(scope, {impostor, forgedDelete, edit, anonymousTomb}));
        EXPECT_EQ(tags, QStringList{QStringLiteral("conversation.history_conflict")});
    }
    // A fresh store reads the file, which shows the outcome was written and not only held in
    // memory.
    auto store = open(credentials);
    const QList<KeptMessage> kept = runTask(store->newest(scope, 10));
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[0], original);
    EXPECT_EQ(kept[1].plaintext, row(6, QStringLiteral("six, edited")).plaintext);
    EXPECT_TRUE(kept[1].edited);
    EXPECT_TRUE(kept[2].deleted);
    // The tombstone keeps the id that was stored, not the empty one it was sent with.
    EXPECT_EQ(kept[2].messageId, QStringLiteral("msg-7"));
    EXPECT_EQ(tags.size(), 1);
}

TEST_F(HistoryStoreTest, TheFileHoldsNoTextAndDamagedOrForeignRowsAreSkippedAndReported)
{
    {
        auto store = open(credentials);
        runTask(store->keep(scope, {row(1, QStringLiteral("비밀 약속 장소")), row(2, QStringLiteral("second secret")),
                                    row(3, QStringLiteral("third"))}));
        // Flushes so the rows are on disk before the file is read raw.
        runTask(store->flush());
    }
    QByteArray bytes;
    // Reads the database file and, where they exist, its write-ahead log and rollback journal.
    for (const char *suffix : {"", "-wal", "-journal"}) {
        QFile file(path() + QLatin1String(suffix));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    ASSERT_FALSE(bytes.isEmpty());
    // Checking for `"body"` makes sure not even the JSON key from row() shows up in the file.
    for (const char *text : {"second secret", "third", "\"body\""})
        EXPECT_FALSE(bytes.contains(text)) << text;
    EXPECT_FALSE(bytes.contains(QStringLiteral("비밀 약속 장소").toUtf8()));

    // One row altered, one moved under another seq.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Replaces the 31st byte of seq 1's sealed value with a zero byte and keeps the rest.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE conversation_history SET sealed = substr(sealed, 1, 30) || "
                                          "x'00' || substr(sealed, 32) WHERE seq = 1")));
        // Moves seq 2's unchanged row under seq 20, so it no longer sits where it was sealed to
        // be.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE conversation_history SET seq = 20 WHERE seq = 2")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    {
        auto store = open(credentials);
        const QList<KeptMessage> left = runTask(store->newest(scope, 10));
        ASSERT_EQ(left.size(), 1);
        EXPECT_EQ(left.first().seq, 3);
        // Both bad rows are skipped, and a single damaged tag is reported for them.
        EXPECT_EQ(tags, QStringList{QStringLiteral("conversation.history_damaged")});
    }
    // Under another sealing key nothing opens, and nothing crashes.
    tags.clear();
    // A fresh credential store does not hold the key the rows were sealed under.
    auto stranger = open(std::make_shared<InMemoryCredentialStore>());
    EXPECT_TRUE(runTask(stranger->newest(scope, 10)).isEmpty());
    EXPECT_EQ(tags, QStringList{QStringLiteral("conversation.history_damaged")});
}

TEST_F(HistoryStoreTest, OnceCredentialsFallBackToMemoryNewRowsStayInMemoryAndRemovalsStillReachTheFile)
{
    auto os = std::make_shared<VanishingCredentialStore>();
    {
        // The fallback store wraps `os`, and the in-memory check asks it whether it has switched
        // to memory.
        auto fallback = std::make_shared<FallbackCredentialStore>(os);
        auto store = open(fallback, [fallback] { return fallback->usingMemoryFallback(); });
        runTask(store->keep(scope, {row(1, QStringLiteral("kept before")), row(2, QStringLiteral("deleted later"))}));
        runTask(store->addPendingDelete(scope, 2));
        // While `os` still works, rows go to the file.
        EXPECT_FALSE(store->keptInMemory());

        // Later in the run the OS store goes away; the next credential write finds out.
        os->gone = true;
        // The fallback only switches once a credential call meets the vanished store.
        runTask(fallback->write(QStringLiteral("velto.e2e.state"), QStringLiteral("state")));
        ASSERT_TRUE(fallback->usingMemoryFallback());

        runTask(store->keep(scope, {row(3, QStringLiteral("sealed in memory"))}));
        KeptMessage tombstone = row(2, QString());
        tombstone.deleted = true;
        // The tombstone and the pending-delete removal are applied after the switch.
        runTask(store->updateFlags(scope, {tombstone}));
        runTask(store->removePendingDelete(scope, 2));
        EXPECT_TRUE(store->keptInMemory());

        // This run still sees everything: the file's rows came along.
        const QList<KeptMessage> now = runTask(store->newest(scope, 10));
        ASSERT_EQ(now.size(), 3);
        EXPECT_EQ(now[0], row(1, QStringLiteral("kept before")));
        EXPECT_TRUE(now[1].deleted);
        EXPECT_EQ(now[2], row(3, QStringLiteral("sealed in memory")));
        EXPECT_EQ(runTask(store->newestSeq(scope)), 3);
    }
    // The next run, with the OS store back: the file holds the earlier row and the
    // tombstone, nothing sealed under the key that died, so nothing is reported.
    os->gone = false;
    {
        // Reopened on `os`, the store finds row 1 and the tombstone but not row 3, and no pending
        // delete for seq 2 remains.
        auto store = open(os);
        const QList<KeptMessage> next = runTask(store->newest(scope, 10));
        ASSERT_EQ(next.size(), 2);
        EXPECT_EQ(next[0], row(1, QStringLiteral("kept before")));
        EXPECT_TRUE(next[1].deleted);
        EXPECT_TRUE(next[1].plaintext.isEmpty());
        EXPECT_TRUE(runTask(store->pendingDeletes(scope)).isEmpty());
    }
    EXPECT_TRUE(tags.isEmpty()) << tags.join(QLatin1Char(' ')).toStdString();

    // Credentials in memory from the start: the file's rows are out of reach (their
    // key is not), nothing new lands in the file, and nothing is reported.
    {
        // The check reports memory from the start, and a new credential store lacks the key the
        // file's rows need.
        auto store = open(std::make_shared<InMemoryCredentialStore>(), [] { return true; });
        EXPECT_TRUE(runTask(store->newest(scope, 10)).isEmpty());
        runTask(store->keep(scope, {row(4, QStringLiteral("this run only"))}));
        ASSERT_EQ(runTask(store->newest(scope, 10)).size(), 1);
    }
    // The file still holds only its two earlier rows, because row 4 never reached it.
    EXPECT_EQ(runTask(open(os)->newest(scope, 10)).size(), 2);
    EXPECT_TRUE(tags.isEmpty()) << tags.join(QLatin1Char(' ')).toStdString();
}
