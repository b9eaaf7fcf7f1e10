// The local key-value layer: one contract for the preference twin and the SQLite
// database, and the database's own promises (sealing, order, set-aside, failures).
#include "foundation/codec.h"
#include "foundation/credential_store.h"
#include "foundation/key_value_store.h"
#include "foundation/local_database.h"
#include "foundation/preference_store.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Values under keys that start with any of these prefixes are sealed at rest. The tests confirm
// this for velto.sent., velto.lastmsg. and velto.draft. keys, while keys such as velto.readseq.
// stay plain in the file.
const QStringList kSealed{QStringLiteral("velto.sent."), QStringLiteral("velto.lastmsg."),
                          QStringLiteral("velto.draft.")};
// This is the name under which the database keeps its sealing key in the credential store. Tests
// peek and poke it directly to inspect the key or to plant a bad one.
const QString kKeyName = QStringLiteral("velto.localdb.key.v1");

// A credential store that answers after a pause, so that operations queue up behind
// the first read of the sealing key.
class SlowCredentialStore final : public CredentialStore {
public:
    // Each read counts itself and waits 30 ms before answering from inner. While the first read of
    // the sealing key is pending, later database operations have to queue behind it.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        co_return inner.peek(key);
    }
    // When failWrites is set, the error is thrown before the pause and before inner is touched.
    // The key is then never stored, and the failure reaches whoever awaits the task.
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        if (failWrites)
            throw CredentialStoreError(CredentialStoreError::Code::AccessDenied, QStringLiteral("locked"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        inner.poke(key, value);
    }
    // Removal goes straight to inner, with no pause and no count.
    QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }

    // inner holds what the store really contains. Tests use peek and poke on it to bypass the
    // pause and the counters.
    InMemoryCredentialStore inner;
    int reads = 0;
    // The ordering test expects exactly 1 here: many sealed writes at once still create the key a
    // single time.
    int writes = 0;
    bool failWrites = false;
};

// Records the tag of every failure the database reports, so tests can compare the exact list, such
// as exactly one "localdb.corrupt".
struct Reports {
    QStringList tags;
    ReportFailure sink()
    {
        // The lambda captures this, so the Reports must outlive any database holding the sink. The
        // fixture member does, because databases are locals of each test.
        return [this](std::exception_ptr, const QString &, const QString &tag) { tags << tag; };
    }
};

class LocalDatabaseTest : public ::testing::Test {
protected:
    // If the temporary folder could not be made, every path below would be meaningless, so the
    // test stops here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Every call builds a new LocalDatabase over the same file with the fixture's shared
    // credential store and report sink. Dropping one and opening again therefore acts as a restart
    // that finds the same key.
    std::unique_ptr<LocalDatabase> open(const QString &name = QStringLiteral("local.sqlite3"))
    {
        return std::make_unique<LocalDatabase>(LocalDatabaseOptions{dir.filePath(name), kSealed, kKeyName}, credentials,
                                               reports.sink());
    }
    QByteArray fileBytes(const QString &name = QStringLiteral("local.sqlite3"))
    {
        QByteArray all;
        // Recent writes may sit only in the write-ahead log, so both the main file and its -wal
        // file are read. A file that does not exist adds nothing.
        for (const QString &suffix : {QString(), QStringLiteral("-wal")}) {
            QFile f(dir.filePath(name + suffix));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
    // Runs SQL on the file directly (after the database object is gone).
    void rawSql(const QString &sql, const QList<QVariant> &binds = {})
    {
        {
            // The connection gets its own name, "raw". The inner block destroys the QSqlDatabase
            // and the QSqlQuery before removeDatabase, because Qt warns when a connection is
            // removed while still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            db.setDatabaseName(dir.filePath(QStringLiteral("local.sqlite3")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql));
            for (int i = 0; i < binds.size(); ++i)
                q.bindValue(i, binds[i]);
            ASSERT_TRUE(q.exec());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    QTemporaryDir dir;
    // The store is shared and lives for the whole fixture, so a reopened database finds the key
    // that an earlier one created.
    std::shared_ptr<SlowCredentialStore> credentials = std::make_shared<SlowCredentialStore>();
    Reports reports;
};

} // namespace

// The contract every implementation keeps, run on both.
TEST_F(LocalDatabaseTest, BothImplementationsKeepTheSameContract)
{
    auto database = open();
    // The same checks run on a preference-backed store and on the SQLite database, in that order.
    // The database is moved into the array.
    const std::shared_ptr<KeyValueStore> stores[] = {
        std::make_shared<PreferenceKeyValueStore>(std::make_shared<InMemoryPreferenceStore>()), std::move(database)};
    for (const auto &store : stores) {
        // Labels each failure with the store it came from.
        SCOPED_TRACE(dynamic_cast<LocalDatabase *>(store.get()) ? "database" : "preferences");
        EXPECT_EQ(runTask(store->read(QStringLiteral("velto.draft.c1"))), std::nullopt);
        runTask(store->write(QStringLiteral("velto.draft.c1"), QStringLiteral("초안 ✓")));
        EXPECT_EQ(runTask(store->read(QStringLiteral("velto.draft.c1"))), QStringLiteral("초안 ✓"));
        // An empty string is a value, distinct from no value: the read below gives an empty
        // QString, not nullopt.
        runTask(store->write(QStringLiteral("velto.draft.c1"), QString()));
        EXPECT_EQ(runTask(store->read(QStringLiteral("velto.draft.c1"))), QString());
        runTask(store->remove(QStringLiteral("velto.draft.c1")));
        runTask(store->remove(QStringLiteral("velto.draft.c1"))); // removing nothing is no error
        EXPECT_EQ(runTask(store->read(QStringLiteral("velto.draft.c1"))), std::nullopt);

        // Prefixes match literally: "_" and "%" are no wildcards, and neighbours stay out.
        for (const char *id : {"a_b", "a%b", "aXb", "a_", "b", "a_c"})
            runTask(store->write(QStringLiteral("conv_alias_") + QLatin1String(id), QLatin1String(id)));
        // This key differs from the prefix stem by one letter. It checks that near neighbours are
        // not swept in.
        runTask(store->write(QStringLiteral("conv_aliaz_a_b"), QStringLiteral("other")));
        QStringList keys;
        for (const KeyValueEntry &e : runTask(store->readPrefix(QStringLiteral("conv_alias_a_"))))
            keys << e.key;
        // If "_" acted as a single-character wildcard, "conv_alias_aXb" and "conv_alias_a%b" would
        // also match "conv_alias_a_". Only the three literal matches come back, in key order.
        EXPECT_EQ(keys, (QStringList{"conv_alias_a_", "conv_alias_a_b", "conv_alias_a_c"}));
        EXPECT_EQ(runTask(store->readPrefix(QStringLiteral("conv_alias_a%"))),
                  (QList<KeyValueEntry>{{"conv_alias_a%b", "a%b"}}));
        // All six keys written under conv_alias_ are found, and "conv_aliaz_a_b" is not among
        // them.
        EXPECT_EQ(runTask(store->readPrefix(QStringLiteral("conv_alias_"))).size(), 6);
        // Keys beyond ASCII sort by their UTF-8 bytes.
        runTask(store->write(QStringLiteral("k.가"), QStringLiteral("1")));
        runTask(store->write(QStringLiteral("k.z"), QStringLiteral("2")));
        // The UTF-8 bytes start with 0x7A for "z", 0xEA for "가" and 0xF0 for the emoji. Byte order
        // therefore gives z, 가, emoji, which reads back as the values "2", "1", "3".
        runTask(store->write(QStringLiteral("k.\U0001F600"), QStringLiteral("3")));
        keys.clear();
        for (const KeyValueEntry &e : runTask(store->readPrefix(QStringLiteral("k."))))
            keys << e.value;
        EXPECT_EQ(keys, (QStringList{"2", "1", "3"}));
    }
}

TEST_F(LocalDatabaseTest, WritesThatNobodyAwaitsLandInTheOrderTheyWereMade)
{
    auto db = open();
    // The first sealed write has to make the key (a slow credential store); the
    // writes behind it must still land in order.
    std::vector<QCoro::Task<>> pending;
    // The 40 writes are started and kept in pending without being awaited. They all queue behind
    // the slow first read of the sealing key.
    for (int i = 0; i < 40; ++i)
        pending.push_back(db->write(QStringLiteral("velto.draft.c"), QStringLiteral("draft %1").arg(i)));
    // The removal and the final write must land after all 40 writes. Otherwise the read below
    // would give nullopt or some "draft N".
    pending.push_back(db->remove(QStringLiteral("velto.draft.c")));
    pending.push_back(db->write(QStringLiteral("velto.draft.c"), QStringLiteral("last")));
    // flush is what waits for every queued operation before the check.
    runTask(db->flush());
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.draft.c"))), QStringLiteral("last"));
    EXPECT_EQ(credentials->writes, 1); // one key, made once
}

TEST_F(LocalDatabaseTest, PlaintextsAreSealedAtRestAndSurviveARestart)
{
    const QString secret = QStringLiteral("meet me at the old bridge 한밤");
    {
        auto db = open();
        // A read alone makes no key.
        EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.c1"))), std::nullopt);
        // Even a read under a sealed prefix leaves the credential store empty.
        EXPECT_EQ(credentials->inner.peek(kKeyName), std::nullopt);
        runTask(db->write(QStringLiteral("velto.sent.c1"), secret));
        runTask(db->write(QStringLiteral("velto.lastmsg.c1"), secret + QStringLiteral(" (preview)")));
        runTask(db->write(QStringLiteral("velto.readseq.c1"), QStringLiteral("plain-marker-42")));
        ASSERT_TRUE(credentials->inner.peek(kKeyName));
        // The stored key is base64 text that decodes to 32 bytes.
        EXPECT_EQ(base64Decode(*credentials->inner.peek(kKeyName)).size(), 32);
    }
    // This runs after the database object is gone, so the bytes are whatever was left on disk, WAL
    // included.
    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // A fragment is checked too, so a partial leak of the plaintext would also fail the test.
    EXPECT_FALSE(bytes.contains(QByteArray("old bridge")));
    EXPECT_TRUE(bytes.contains(QByteArray("plain-marker-42"))); // unsealed keys stay plain
    EXPECT_TRUE(bytes.contains(QByteArray("velto.sent.c1")));   // keys are not secret

    // A new database over the same file and the same credential store stands for a restart; it
    // reads the key back and opens the sealed values.
    auto again = open();
    EXPECT_EQ(runTask(again->read(QStringLiteral("velto.sent.c1"))), secret);
    EXPECT_EQ(runTask(again->readPrefix(QStringLiteral("velto.lastmsg."))),
              (QList<KeyValueEntry>{{"velto.lastmsg.c1", secret + QStringLiteral(" (preview)")}}));
    // A normal run reports nothing.
    EXPECT_TRUE(reports.tags.isEmpty());
}

TEST_F(LocalDatabaseTest, AValueMovedUnderAnotherKeyOrAlteredDoesNotOpen)
{
    {
        auto db = open();
        runTask(db->write(QStringLiteral("velto.sent.alice"), QStringLiteral("for alice")));
        runTask(db->write(QStringLiteral("velto.sent.bob"), QStringLiteral("for bob")));
        runTask(db->write(QStringLiteral("velto.sent.carol"), QStringLiteral("for carol")));
    }
    // Bob's row gets Alice's sealed value; Carol's loses a byte; a plain row claims
    // to be sealed-key data.
    rawSql(QStringLiteral("UPDATE kv SET v = (SELECT v FROM kv WHERE k = ?) WHERE k = ?"),
           {QByteArray("velto.sent.alice"), QByteArray("velto.sent.bob")});
    // Drops the last byte of Carol's sealed value.
    rawSql(QStringLiteral("UPDATE kv SET v = substr(v, 1, length(v) - 1) WHERE k = ?"),
           {QByteArray("velto.sent.carol")});
    // Plants bytes that were never sealed under a sealed prefix.
    rawSql(QStringLiteral("INSERT INTO kv (k, v) VALUES (?, ?)"),
           {QByteArray("velto.sent.dave"), QByteArray("\x00plain text", 11)});

    auto db = open();
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.alice"))), QStringLiteral("for alice"));
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.bob"))), std::nullopt);
    // readPrefix skips all three damaged rows (bob, carol and dave) and still returns the intact
    // one, instead of failing as a whole.
    EXPECT_EQ(runTask(db->readPrefix(QStringLiteral("velto.sent."))),
              (QList<KeyValueEntry>{{"velto.sent.alice", "for alice"}}));
    EXPECT_TRUE(reports.tags.contains(QStringLiteral("localdb.damaged")));
    // A write replaces a damaged value.
    runTask(db->write(QStringLiteral("velto.sent.bob"), QStringLiteral("new")));
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.bob"))), QStringLiteral("new"));
}

TEST_F(LocalDatabaseTest, ADamagedKeyFailsLoudlyAndIsNeverReplaced)
{
    // Two stored keys that the database rejects: one in base64 form and one that is not base64 at
    // all. Each runs with a fresh database.
    for (const QString &bad : {QStringLiteral("c2hvcnQ="), QStringLiteral("not base64!")}) {
        SCOPED_TRACE(bad.toStdString());
        credentials->inner.poke(kKeyName, bad);
        auto db = open();
        // Both a write and a read under a sealed prefix throw SealingKeyDamaged rather than
        // quietly making a new key.
        EXPECT_THROW(runTask(db->write(QStringLiteral("velto.draft.c"), QStringLiteral("x"))), SealingKeyDamaged);
        EXPECT_THROW(runTask(db->read(QStringLiteral("velto.draft.c"))), SealingKeyDamaged);
        // The bad key is still in the store, byte for byte.
        EXPECT_EQ(credentials->inner.peek(kKeyName), bad);
        // Values that are not sealed are unaffected.
        runTask(db->write(QStringLiteral("velto.readseq.c"), QStringLiteral("7")));
        EXPECT_EQ(runTask(db->read(QStringLiteral("velto.readseq.c"))), QStringLiteral("7"));
        EXPECT_TRUE(reports.tags.contains(QStringLiteral("localdb.key_damaged")));
    }
}

TEST_F(LocalDatabaseTest, AFailedWriteReachesTheCaller)
{
    // The key cannot be stored: the value is not written and no key is kept.
    credentials->failWrites = true;
    auto db = open();
    // The credential store's own exception type reaches the caller unchanged.
    EXPECT_THROW(runTask(db->write(QStringLiteral("velto.sent.c"), QStringLiteral("x"))), CredentialStoreError);
    credentials->failWrites = false;
    // The same database object tries again once writes are allowed. This shows the failed attempt
    // left no key behind and the value can now be written.
    runTask(db->write(QStringLiteral("velto.sent.c"), QStringLiteral("x")));
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.c"))), QStringLiteral("x"));

    // A database whose folder cannot exist (its parent is a file).
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // "blocker" is a plain file, so the folder "blocker/" can never be created.
    auto broken = open(QStringLiteral("blocker/local.sqlite3"));
    // These keys are not sealed, so the failures come from the file itself and arrive as
    // LocalDatabaseError for both write and read.
    EXPECT_THROW(runTask(broken->write(QStringLiteral("velto.readseq.c"), QStringLiteral("1"))), LocalDatabaseError);
    EXPECT_THROW(runTask(broken->read(QStringLiteral("velto.readseq.c"))), LocalDatabaseError);
}

TEST_F(LocalDatabaseTest, AFileThatDoesNotOpenIsReportedKeptAsideAndReplaced)
{
    // The line is exactly 62 bytes. Repeated 100 times it gives a 6200-byte file that SQLite
    // cannot open.
    const QByteArray junk("this is not a database at all, just bytes that were once one\n", 62);
    {
        QFile f(dir.filePath(QStringLiteral("local.sqlite3")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk.repeated(100));
    }
    auto db = open();
    runTask(db->write(QStringLiteral("velto.opened.c"), QStringLiteral("2026-01-01T00:00:00.000")));
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.opened.c"))), QStringLiteral("2026-01-01T00:00:00.000"));
    // Exactly one report, even though the file was needed for both the write and the read.
    EXPECT_EQ(reports.tags, QStringList{QStringLiteral("localdb.corrupt")});
    // The bad file is renamed aside rather than deleted; the suffix after "corrupt-" varies, so a
    // wildcard is used.
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("local.sqlite3.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(dir.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The set-aside file keeps every original byte.
    EXPECT_EQ(kept.readAll(), junk.repeated(100));
}

// One damaged page costs the rows on it, not the file: what still reads moves into
// the fresh database, every table of it, and the damaged file is kept aside.
TEST_F(LocalDatabaseTest, ADamagedPageLosesOnlyItsRowsAndTheRestIsRecovered)
{
    // Zero-padding to three digits makes key order match number order; n = 7 gives
    // "velto.readseq.c007".
    const auto key = [](int n) { return QStringLiteral("velto.readseq.c%1").arg(n, 3, 10, QLatin1Char('0')); };
    // Each value is about 160 bytes, so one 4096-byte page holds only a few tens of rows. That is
    // why the bounds below allow a loss between 1 and 49 rows.
    const auto value = [](int n) { return QStringLiteral("marker-%1-").arg(n) + QString(150, QLatin1Char('x')); };
    {
        auto db = open();
        std::vector<QCoro::Task<>> pending;
        // The 300 writes are not awaited. Awaiting the sealed write that follows is enough,
        // because writes land in the order they were made.
        for (int n = 0; n < 300; ++n)
            pending.push_back(db->write(key(n), value(n)));
        runTask(db->write(QStringLiteral("velto.sent.c1"), QStringLiteral("a sealed text")));
    }
    // A second table, in a different layout, shows that recovery copies every table and not only
    // kv.
    rawSql(QStringLiteral("CREATE TABLE other (k TEXT PRIMARY KEY, n INTEGER) WITHOUT ROWID"));
    rawSql(QStringLiteral("INSERT INTO other VALUES ('one', 1), ('two', 2)"));
    // Moves everything from the WAL into the main file, so the search below finds the row in
    // local.sqlite3 itself.
    rawSql(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));

    // The page that holds row 150 is overwritten.
    {
        QFile f(dir.filePath(QStringLiteral("local.sqlite3")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        const qsizetype at = bytes.indexOf(value(150).toUtf8());
        ASSERT_GT(at, 0);
        const qsizetype pageSize = 4096;
        // Rounds down to the start of the page; an offset of 9000 gives 9000 / 4096 * 4096 = 8192.
        ASSERT_TRUE(f.seek(at / pageSize * pageSize));
        f.write(QByteArray(pageSize, '\xA5'));
    }

    auto db = open();
    const QList<KeyValueEntry> left = runTask(db->readPrefix(QStringLiteral("velto.readseq.")));
    // The damage is reported once, with the same tag as an unreadable file.
    EXPECT_EQ(reports.tags, QStringList{QStringLiteral("localdb.corrupt")});
    EXPECT_GT(left.size(), 250);
    EXPECT_LT(left.size(), 300);
    for (const KeyValueEntry &e : left) {
        // The number is taken from the key's suffix, and each surviving row must hold exactly its
        // own value.
        const int n = e.key.mid(QStringLiteral("velto.readseq.c").size()).toInt();
        EXPECT_EQ(e.value, value(n)) << e.key.toStdString();
    }
    EXPECT_EQ(runTask(db->read(QStringLiteral("velto.sent.c1"))), QStringLiteral("a sealed text"));
    // New writes land in the fresh file next to the recovered rows.
    runTask(db->write(key(150), value(150)));
    EXPECT_EQ(runTask(db->read(key(150))), value(150));
    QStringList aside = QDir(dir.path()).entryList({QStringLiteral("local.sqlite3.corrupt-*")}, QDir::Files);
    // The set-aside file may bring -wal or -shm companions with it. These are dropped so that only
    // the main file is counted.
    aside.removeIf([](const QString &name) { return name.endsWith(u"-wal") || name.endsWith(u"-shm"); });
    EXPECT_EQ(aside.size(), 1);
    // Closes the database before a raw connection opens the same file.
    db.reset();
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw-other"));
        raw.setDatabaseName(dir.filePath(QStringLiteral("local.sqlite3")));
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        // Ordering in the subquery makes the result fixed: "one" + 1 and "two" + 2 give
        // "one1,two2".
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT group_concat(k || n, ',') FROM (SELECT * FROM other ORDER BY k)")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("one1,two2"));
        // The query and the connection are finished before removeDatabase below, which Qt expects.
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw-other"));
}
