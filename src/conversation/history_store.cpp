/*
 * Keeps decrypted conversation messages in SQLite, sealed per row and keyed by space, account,
 * conversation and seq, and runs every statement on one pool thread that owns the connections.
 * Each public coroutine first gets the sealing key on the caller's side, one request at a time. It
 * then hands a job to run, which moves the worker to an in-memory database once the credentials
 * live in memory. run also reports rows that failed to open and rethrows errors to the caller. A
 * write replaces a row only with the same message id. Removals, flag updates and pending deletes
 * also reach the file while rows live in memory.
 */
#include "conversation/history_store.h"
#include "conversation/chat_message.h"
#include "conversation/message_kind_registry.h"
#include "foundation/json.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThreadPool>
#include <QUuid>
#include <QVariant>
#include <QtConcurrent>
#include <QCoroFuture>

namespace velto {

namespace {

// Ties a sealed value to its place. Each part is written as a NUL, its byte length, a colon and
// its bytes, so parts cannot run into each other: "ab" then "c" gives 2:ab and 1:c, which differs
// from "a" then "bc". A row moved to another seq, message id or scope then does not open.
QByteArray associatedData(const HistoryScope &s, qint64 seq, const QString &messageId)
{
    QByteArray ad = "velto.history.v1";
    for (const QString &part : {s.space, s.account, s.conversation, QString::number(seq), messageId}) {
        const QByteArray bytes = part.toUtf8();
        ad += '\0';
        ad += QByteArray::number(bytes.size());
        ad += ':';
        ad += bytes;
    }
    return ad;
}

// Keeps reactions as a compact JSON array of objects with the keys e, c and m; reactionsFrom reads
// the same form back.
QString reactionsText(const QList<ReactionSummary> &reactions)
{
    Json list = Json::array();
    for (const ReactionSummary &r : reactions) {
        Json j = Json::object();
        j["e"] = ss(r.emoji);
        j["c"] = r.count;
        j["m"] = r.mine;
        list.push_back(std::move(j));
    }
    return QString::fromUtf8(dumpJson(list));
}

// Text that is not an array gives an empty list. A bad entry anywhere drops the whole list rather
// than only that entry.
QList<ReactionSummary> reactionsFrom(const QString &text)
{
    QList<ReactionSummary> out;
    try {
        const Json list = parseJson(text.toUtf8());
        if (!list.is_array())
            return out;
        for (const Json &j : list) {
            const JsonReader r(j, "kept reaction");
            out.append({r.reqString("e"), r.reqInt("c"), r.reqBool("m")});
        }
    } catch (const VeltoError &) {
        out.clear();
    }
    return out;
}

// Brings a job's result back from the worker thread. Exceptions are caught there and carried as
// text, and rows that failed to open are counted for reporting on the caller's side.
template <class T>
struct Outcome {
    T value{};
    QString error; // empty: success
    int damaged = 0;
};

} // namespace

// Holds the connection names and the memory state. Its members are only touched on the pool
// thread.
struct HistoryStore::Worker {
    QString path;
    // A fresh name for each store, so that two stores never share a named Qt connection.
    QString connection = QStringLiteral("velto.history.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool opened = false;
    // Rows are kept in memory (the run's credentials are); see HistoryStore.
    bool memory = false;
    bool memoryOpened = false;

    QString memoryConnection() const { return connection + QStringLiteral(".memory"); }

    // Must run on the pool thread, because a Qt SQL connection belongs to the thread that made it;
    // see ~HistoryStore.
    ~Worker()
    {
        if (opened)
            QSqlDatabase::removeDatabase(connection);
        if (memoryOpened)
            QSqlDatabase::removeDatabase(memoryConnection());
    }

    // The busy timeout lets a write wait up to 5000 ms for another connection's lock. Both tables
    // are keyed by scope and seq. The second one holds the seqs whose deletion is still pending.
    static void makeTables(QSqlDatabase &d)
    {
        QSqlQuery q(d);
        for (const char *sql :
             {"PRAGMA busy_timeout=5000",
              "CREATE TABLE IF NOT EXISTS conversation_history (space TEXT NOT NULL, account TEXT NOT NULL, "
              "conversation TEXT NOT NULL, seq INTEGER NOT NULL, message_id TEXT NOT NULL, server_time TEXT NOT "
              "NULL, mine INTEGER NOT NULL, deleted INTEGER NOT NULL, edited INTEGER NOT NULL, reactions TEXT NOT "
              "NULL, digest BLOB, sealed BLOB, PRIMARY KEY (space, account, conversation, seq)) WITHOUT ROWID",
              "CREATE TABLE IF NOT EXISTS conversation_history_deletes (space TEXT NOT NULL, account TEXT NOT "
              "NULL, conversation TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (space, account, "
              "conversation, seq)) WITHOUT ROWID"})
            if (!q.exec(QString::fromLatin1(sql)))
                throw HistoryStoreError(QStringLiteral("the history tables cannot be made: ") + q.lastError().text());
    }

    // Opens the connection lazily on first use. An empty path makes the file itself an in-memory
    // database. Later calls fetch the open connection without opening it again.
    QSqlDatabase fileDb()
    {
        if (!opened) {
            QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            d.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
            if (!d.open())
                throw HistoryStoreError(QStringLiteral("the history database does not open: ") + d.lastError().text());
            opened = true;
            makeTables(d);
        }
        return QSqlDatabase::database(connection, false);
    }

    // A file and a separate in-memory copy of the rows.
    bool split() const { return memory && !path.isEmpty(); }

    // Where rows are read and kept.
    QSqlDatabase db() { return split() ? QSqlDatabase::database(memoryConnection(), false) : fileDb(); }

    // Where removals go: the file too, so that it never shows again what was deleted.
    QList<QSqlDatabase> removalTargets()
    {
        // Without a split, db() is the file, so the list holds a single target.
        if (!split())
            return {db()};
        return {db(), fileDb()};
    }

    // From now on rows live in memory. With `copy`, the file's rows come along (they
    // are sealed under the key the store keeps using).
    void switchToMemory(bool copy)
    {
        // A one-way switch: once set, the store never returns to the file for reads.
        if (memory)
            return;
        memory = true;
        if (path.isEmpty())
            return; // already in memory
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), memoryConnection());
        d.setDatabaseName(QStringLiteral(":memory:"));
        if (!d.open())
            throw HistoryStoreError(QStringLiteral("the in-memory history does not open: ") + d.lastError().text());
        memoryOpened = true;
        makeTables(d);
        if (!copy)
            return;
        // Makes sure the file's tables exist, so that the copy below also works on a file that was
        // never opened.
        fileDb(); // the file's tables exist
        QSqlQuery q(d);
        // The file path is bound as a parameter rather than spliced into the statement.
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS kept"));
        q.bindValue(0, path);
        exec(q);
        const bool copied =
            q.exec(QStringLiteral("INSERT OR REPLACE INTO main.conversation_history SELECT * FROM "
                                  "kept.conversation_history")) &&
            q.exec(QStringLiteral("INSERT OR REPLACE INTO main.conversation_history_deletes SELECT * FROM "
                                  "kept.conversation_history_deletes"));
        // The error text is taken before DETACH, which would replace it.
        const QString why = q.lastError().text();
        q.exec(QStringLiteral("DETACH DATABASE kept"));
        if (!copied)
            throw HistoryStoreError(QStringLiteral("the kept history was not copied to memory: ") + why);
    }

    static void exec(QSqlQuery &q)
    {
        if (!q.exec())
            throw HistoryStoreError(QStringLiteral("a history statement failed: ") + q.lastError().text());
    }

    // Every query here puts the scope in its first three parameters; callers bind their own values
    // from index 3 on.
    static void bindScope(QSqlQuery &q, const HistoryScope &s)
    {
        q.bindValue(0, s.space);
        q.bindValue(1, s.account);
        q.bindValue(2, s.conversation);
    }

    // Reads the rows of a prepared select; rows that do not open are counted.
    static QList<KeptMessage> rows(QSqlQuery &q, const HistoryScope &s, const SealingKey *key, int &damaged)
    {
        QList<KeptMessage> out;
        while (q.next()) {
            KeptMessage m;
            m.seq = q.value(0).toLongLong();
            m.messageId = q.value(1).toString();
            m.serverTime = q.value(2).toString();
            m.mine = q.value(3).toBool();
            m.deleted = q.value(4).toBool();
            m.edited = q.value(5).toBool();
            m.reactions = reactionsFrom(q.value(6).toString());
            m.digest = q.value(7).toByteArray();
            const QByteArray sealed = q.value(8).toByteArray();
            if (!m.deleted && !sealed.isEmpty()) {
                std::optional<QByteArray> opened;
                if (key)
                    opened = openLocalValue(*key, sealed, associatedData(s, m.seq, m.messageId));
                if (!opened) {
                    ++damaged;
                    continue;
                }
                m.plaintext = std::move(*opened);
            }
            out.append(std::move(m));
        }
        return out;
    }
};

// Ends in a space, so callers can append an AND or ORDER BY clause directly.
static const char *kColumns =
    "SELECT seq, message_id, server_time, mine, deleted, edited, reactions, digest, sealed FROM conversation_history "
    "WHERE space = ? AND account = ? AND conversation = ? ";

static int writeRows(QSqlDatabase db, const HistoryScope &scope, const SealingKey &key,
                     const QList<KeptMessage> &messages);

HistoryStore::HistoryStore(QString path, std::shared_ptr<CredentialStore> credentials, QString sealingKeyName,
                           ReportFailure report, InMemoryCheck credentialsInMemory)
    : m_report(std::move(report)), m_credentialsInMemory(std::move(credentialsInMemory)),
      m_keys(std::move(credentials), std::move(sealingKeyName)), m_worker(std::make_shared<Worker>()),
      m_pool(std::make_unique<QThreadPool>())
{
    m_worker->path = std::move(path);
    // One thread that never expires: the SQLite connection belongs to it.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
}

// Runs `job` on the worker. The job is taken as a named value: a temporary in a
// co_await argument is not safe with GCC 12.
template <class T, class Job>
QCoro::Task<T> HistoryStore::run(Job job)
{
    // followCredentials runs on the caller's thread. The memory flag and the copy choice are taken
    // by value, because the job reads them on the worker thread later.
    followCredentials();
    const bool memory = m_memory;
    // File rows are copied only when the run key is the file's key, because rows sealed under the
    // file's key would not open under a fresh random key.
    const bool copy = m_fileKey && m_runKey == m_fileKey;
    auto worker = m_worker;
    QFuture<Outcome<T>> future =
        QtConcurrent::run(m_pool.get(), [job = std::move(job), worker, memory, copy]() mutable {
            Outcome<T> out;
            try {
                if (memory)
                    worker->switchToMemory(copy);
                out.value = job(out.damaged);
            } catch (const std::exception &e) {
                out.error = QString::fromUtf8(e.what());
            }
            return out;
        });
    // The await resumes on the caller's side. Any worker exception comes back as text and is
    // rethrown there as a HistoryStoreError.
    Outcome<T> out = co_await future;
    reportDamaged(out.damaged);
    if (!out.error.isEmpty())
        throw HistoryStoreError(out.error);
    co_return std::move(out.value);
}

HistoryStore::~HistoryStore()
{
    // Lets every queued job finish first, so that no job still holds a copy of the worker.
    m_pool->waitForDone();
    // The connection must go on the thread that made it.
    auto worker = std::move(m_worker);
    QtConcurrent::run(m_pool.get(), [worker]() mutable { worker.reset(); }).waitForFinished();
}

// SHA-256 of the ciphertext, 32 bytes.
QByteArray HistoryStore::digestOf(const QByteArray &ciphertext)
{
    return QCryptographicHash::hash(ciphertext, QCryptographicHash::Sha256);
}

// A one-way switch. It reuses the file key when one was loaded, so rows copied from the file still
// open; otherwise it makes a random key.
void HistoryStore::followCredentials()
{
    if (m_memory || !m_credentialsInMemory || !m_credentialsInMemory())
        return;
    m_memory = true;
    m_runKey = m_fileKey;
    if (!m_runKey) {
        // Rows sealed from now on die with the run; so may their key.
        m_runKey = makeRandomSealingKey();
    }
}

// The gate keeps concurrent callers from reading or creating the key twice. Reads pass create
// false and keep passes true. In memory mode the credential store is never touched and the run key
// is returned.
QCoro::Task<std::shared_ptr<const SealingKey>> HistoryStore::sealingKey(bool create)
{
    SerialGate::Guard guard = co_await m_keyGate.turn();
    followCredentials();
    if (!m_memory) {
        std::shared_ptr<const SealingKey> key;
        std::exception_ptr failure;
        try {
            key = co_await m_keys.key(create);
        } catch (const CredentialStoreError &) {
            failure = std::current_exception();
        }
        // Reading or making the key may be what found the credentials in memory; a
        // key got then is not the file's.
        followCredentials();
        // When the store has just moved to memory, a failure from the credential store is dropped
        // and the run key is used instead.
        if (!m_memory) {
            if (failure)
                std::rethrow_exception(failure);
            if (key)
                m_fileKey = key;
            co_return key;
        }
    }
    std::shared_ptr<const SealingKey> key = m_runKey;
    co_return key;
}

void HistoryStore::reportDamaged(int count) const
{
    if (count <= 0 || !m_report)
        return;
    m_report(std::make_exception_ptr(
                 HistoryStoreError(QStringLiteral("%1 kept message(s) did not open and were skipped").arg(count))),
             {}, QStringLiteral("conversation.history_damaged"));
}

// Takes the limit highest seqs in descending order and then reverses them. With seqs 1 to 10 and a
// limit of 3, it returns 8, 9, 10.
QCoro::Task<QList<KeptMessage>> HistoryStore::newest(HistoryScope scope, int limit)
{
    const std::shared_ptr<const SealingKey> key = co_await sealingKey(false);
    auto worker = m_worker;
    auto job = [worker, key, scope, limit](int &damaged) {
        QSqlQuery q(worker->db());
        q.prepare(QString::fromLatin1(kColumns) + QStringLiteral("ORDER BY seq DESC LIMIT ?"));
        Worker::bindScope(q, scope);
        q.bindValue(3, limit);
        Worker::exec(q);
        QList<KeptMessage> out = Worker::rows(q, scope, key.get(), damaged);
        std::reverse(out.begin(), out.end());
        return out;
    };
    co_return co_await run<QList<KeptMessage>>(std::move(job));
}

// Takes seqs strictly below seq. With seq 8 and a limit of 3, it returns 5, 6, 7 in that order.
QCoro::Task<QList<KeptMessage>> HistoryStore::before(HistoryScope scope, qint64 seq, int limit)
{
    const std::shared_ptr<const SealingKey> key = co_await sealingKey(false);
    auto worker = m_worker;
    auto job = [worker, key, scope, seq, limit](int &damaged) {
        QSqlQuery q(worker->db());
        q.prepare(QString::fromLatin1(kColumns) + QStringLiteral("AND seq < ? ORDER BY seq DESC LIMIT ?"));
        Worker::bindScope(q, scope);
        q.bindValue(3, seq);
        q.bindValue(4, limit);
        Worker::exec(q);
        QList<KeptMessage> out = Worker::rows(q, scope, key.get(), damaged);
        std::reverse(out.begin(), out.end());
        return out;
    };
    co_return co_await run<QList<KeptMessage>>(std::move(job));
}

QCoro::Task<QList<KeptMessage>> HistoryStore::bySeqs(HistoryScope scope, QList<qint64> seqs)
{
    // An empty list returns before getting the key or using the worker thread.
    if (seqs.isEmpty())
        co_return QList<KeptMessage>{};
    const std::shared_ptr<const SealingKey> key = co_await sealingKey(false);
    auto worker = m_worker;
    auto job = [worker, key, scope, seqs](int &damaged) {
        // Reads the whole range from the lowest to the highest seq, then filters. With seqs {3,
        // 100} it reads 3 to 100 and keeps at most two rows. Seqs that are not kept are simply
        // absent, and repeated seqs give a single row.
        const auto [lo, hi] = std::minmax_element(seqs.begin(), seqs.end());
        QSqlQuery q(worker->db());
        q.prepare(QString::fromLatin1(kColumns) + QStringLiteral("AND seq BETWEEN ? AND ? ORDER BY seq"));
        Worker::bindScope(q, scope);
        q.bindValue(3, *lo);
        q.bindValue(4, *hi);
        Worker::exec(q);
        QList<KeptMessage> all = Worker::rows(q, scope, key.get(), damaged);
        const QSet<qint64> wanted(seqs.begin(), seqs.end());
        QList<KeptMessage> out;
        for (KeptMessage &m : all)
            if (wanted.contains(m.seq))
                out.append(std::move(m));
        return out;
    };
    co_return co_await run<QList<KeptMessage>>(std::move(job));
}

// No key is needed because seq is a plain column. MAX over no rows is NULL, which reads as 0.
QCoro::Task<qint64> HistoryStore::newestSeq(HistoryScope scope)
{
    auto worker = m_worker;
    auto job = [worker, scope](int &) {
        QSqlQuery q(worker->db());
        q.prepare(QStringLiteral("SELECT MAX(seq) FROM conversation_history WHERE space = ? AND account = ? AND "
                                 "conversation = ?"));
        Worker::bindScope(q, scope);
        Worker::exec(q);
        return q.next() ? q.value(0).toLongLong() : qint64(0);
    };
    co_return co_await run<qint64>(std::move(job));
}

// An empty list returns without creating a key.
QCoro::Task<> HistoryStore::keep(HistoryScope scope, QList<KeptMessage> messages)
{
    if (messages.isEmpty())
        co_return;
    const std::shared_ptr<const SealingKey> key = co_await sealingKey(true);
    auto worker = m_worker;
    auto job = [worker, key, scope, messages](int &) {
        QList<KeptMessage> tombstones;
        for (const KeptMessage &m : messages)
            if (m.deleted)
                tombstones.append(m);
        // With a split, the memory database gets every row while the file gets only tombstones, so
        // that a deleted message's sealed text is overwritten in the file too. Only the main
        // target's refusals are counted.
        const QList<QSqlDatabase> targets = worker->removalTargets();
        int refused = 0;
        for (QSqlDatabase db : targets)
            if (db.connectionName() == worker->db().connectionName())
                refused = writeRows(db, scope, *key, messages);
            else if (!tombstones.isEmpty())
                writeRows(db, scope, *key, tombstones);
        return refused;
    };
    reportConflicts(co_await run<int>(std::move(job)));
}

// Writes whole rows; returns how many were refused because another message is
// kept under their seq. A row with no message id takes the kept row's.
static int writeRows(QSqlDatabase db, const HistoryScope &scope, const SealingKey &key,
                     const QList<KeptMessage> &messages)
{
    // Writing from the start: a read first would make a snapshot that another
    // connection's write in between leaves unable to upgrade ("database is locked").
    QSqlQuery begin(db);
    // IMMEDIATE takes the write lock at once; the busy timeout lets it wait for the lock first.
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw HistoryStoreError(QStringLiteral("the kept history is busy: ") + begin.lastError().text());
    QSqlQuery find(db);
    find.prepare(QStringLiteral("SELECT message_id FROM conversation_history WHERE space = ? AND account = ? AND "
                                "conversation = ? AND seq = ?"));
    QSqlQuery q(db);
    // The guard repeats the check in the statement itself: a row is only ever
    // replaced by one of the same message.
    q.prepare(QStringLiteral(
        "INSERT INTO conversation_history (space, account, conversation, seq, message_id, server_time, mine, "
        "deleted, edited, reactions, digest, sealed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (space, account, conversation, seq) DO UPDATE SET message_id = excluded.message_id, "
        "server_time = excluded.server_time, mine = excluded.mine, deleted = excluded.deleted, edited = "
        "excluded.edited, reactions = excluded.reactions, digest = excluded.digest, sealed = excluded.sealed "
        "WHERE conversation_history.message_id = excluded.message_id OR conversation_history.message_id = ''"));
    const auto fail = [&db](const QSqlQuery &failed) {
        db.rollback();
        throw HistoryStoreError(QStringLiteral("a history row was not kept: ") + failed.lastError().text());
    };
    int refused = 0;
    for (const KeptMessage &m : messages) {
        HistoryStore::Worker::bindScope(find, scope);
        find.bindValue(3, m.seq);
        if (!find.exec())
            fail(find);
        // A null id or null time becomes an empty string, because those columns are NOT NULL.
        QString messageId = m.messageId.isNull() ? QStringLiteral("") : m.messageId;
        // An incoming empty id takes the kept one. With a kept id "a", an incoming "" is written
        // as "a", while an incoming "b" is refused. A kept empty id accepts any incoming id.
        if (find.next()) {
            const QString kept = find.value(0).toString();
            if (messageId.isEmpty())
                messageId = kept;
            else if (!kept.isEmpty() && kept != messageId) {
                ++refused;
                // find is finished before the write or the next seq, so it does not keep holding
                // its read.
                find.finish();
                continue;
            }
        }
        find.finish();
        HistoryStore::Worker::bindScope(q, scope);
        q.bindValue(3, m.seq);
        q.bindValue(4, messageId);
        q.bindValue(5, m.serverTime.isNull() ? QStringLiteral("") : m.serverTime);
        q.bindValue(6, m.mine);
        q.bindValue(7, m.deleted);
        q.bindValue(8, m.edited);
        q.bindValue(9, reactionsText(m.reactions));
        q.bindValue(10, m.digest);
        // Deleted rows keep no sealed text. The resolved id goes into the associated data, so it
        // matches what rows() uses when it opens the row.
        q.bindValue(11, m.deleted ? QByteArray()
                                  : sealLocalValue(key, m.plaintext, associatedData(scope, m.seq, messageId)));
        if (!q.exec())
            fail(q);
        // No affected row means the WHERE of the conflict clause turned the update down.
        if (q.numRowsAffected() == 0)
            ++refused;
    }
    if (!db.commit())
        throw HistoryStoreError(QStringLiteral("the kept history was not committed"));
    return refused;
}

void HistoryStore::reportConflicts(int count) const
{
    if (count <= 0 || !m_report)
        return;
    m_report(std::make_exception_ptr(HistoryStoreError(
                 QStringLiteral("%1 message(s) under the seq of another kept message were refused").arg(count))),
             {}, QStringLiteral("conversation.history_conflict"));
}

// No key is needed: only flags change, and a deletion sets sealed to NULL in both the memory and
// the file targets. Seqs that are not kept match no row and are ignored.
QCoro::Task<> HistoryStore::updateFlags(HistoryScope scope, QList<KeptMessage> flags)
{
    if (flags.isEmpty())
        co_return;
    auto worker = m_worker;
    auto job = [worker, scope, flags](int &) {
        for (QSqlDatabase db : worker->removalTargets()) {
            db.transaction();
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "UPDATE conversation_history SET deleted = ?, edited = ?, reactions = ?, sealed = CASE WHEN ? THEN "
                "NULL ELSE sealed END WHERE space = ? AND account = ? AND conversation = ? AND seq = ?"));
            for (const KeptMessage &m : flags) {
                q.bindValue(0, m.deleted);
                q.bindValue(1, m.edited);
                q.bindValue(2, reactionsText(m.reactions));
                q.bindValue(3, m.deleted);
                q.bindValue(4, scope.space);
                q.bindValue(5, scope.account);
                q.bindValue(6, scope.conversation);
                q.bindValue(7, m.seq);
                if (!q.exec()) {
                    db.rollback();
                    throw HistoryStoreError(QStringLiteral("history flags were not kept: ") + q.lastError().text());
                }
            }
            db.commit();
        }
        return true;
    };
    co_await run<bool>(std::move(job));
}

QCoro::Task<QList<KeptMessage>> HistoryStore::search(HistoryScope scope, QString query, SearchedText searched)
{
    // The needle is trimmed and lowercased. Blank input returns nothing without touching the key
    // or the thread.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        co_return QList<KeptMessage>{};
    if (!searched)
        searched = [](const QByteArray &plaintext) {
            static const MessageKinds own;
            return own.decode(plaintext).text;
        };
    const std::shared_ptr<const SealingKey> key = co_await sealingKey(false);
    auto worker = m_worker;
    auto job = [worker, key, scope, needle, searched](int &damaged) {
        QSqlQuery q(worker->db());
        q.setForwardOnly(true);
        // Deleted rows are left out in SQL, and results come newest first.
        q.prepare(QString::fromLatin1(kColumns) + QStringLiteral("AND deleted = 0 ORDER BY seq DESC"));
        Worker::bindScope(q, scope);
        Worker::exec(q);
        QList<KeptMessage> out;
        for (KeptMessage &m : Worker::rows(q, scope, key.get(), damaged)) {
            // Most rows fail the cheap test on the raw text; only the others are decoded.
            if (!QString::fromUtf8(m.plaintext).contains(needle, Qt::CaseInsensitive))
                continue;
            // A plaintext that does not decode is skipped rather than failing the search.
            try {
                if (searched(m.plaintext).toLower().contains(needle))
                    out.append(std::move(m));
            } catch (const VeltoError &) {
            }
        }
        return out;
    };
    co_return co_await run<QList<KeptMessage>>(std::move(job));
}

// INSERT OR IGNORE makes a repeated seq a no-op. The seq is recorded in both targets, so a pending
// delete survives a run in memory.
QCoro::Task<> HistoryStore::addPendingDelete(HistoryScope scope, qint64 seq)
{
    auto worker = m_worker;
    auto job = [worker, scope, seq](int &) {
        for (QSqlDatabase db : worker->removalTargets()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT OR IGNORE INTO conversation_history_deletes (space, account, "
                                     "conversation, seq) VALUES (?, ?, ?, ?)"));
            Worker::bindScope(q, scope);
            q.bindValue(3, seq);
            Worker::exec(q);
        }
        return true;
    };
    co_await run<bool>(std::move(job));
}

// A seq that was never added is removed without error.
QCoro::Task<> HistoryStore::removePendingDelete(HistoryScope scope, qint64 seq)
{
    auto worker = m_worker;
    auto job = [worker, scope, seq](int &) {
        for (QSqlDatabase db : worker->removalTargets()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM conversation_history_deletes WHERE space = ? AND account = ? AND "
                                     "conversation = ? AND seq = ?"));
            Worker::bindScope(q, scope);
            q.bindValue(3, seq);
            Worker::exec(q);
        }
        return true;
    };
    co_await run<bool>(std::move(job));
}

// Read from the current target only, in ascending seq order.
QCoro::Task<QList<qint64>> HistoryStore::pendingDeletes(HistoryScope scope)
{
    auto worker = m_worker;
    auto job = [worker, scope](int &) {
        QSqlQuery q(worker->db());
        q.prepare(QStringLiteral("SELECT seq FROM conversation_history_deletes WHERE space = ? AND account = ? "
                                 "AND conversation = ? ORDER BY seq"));
        Worker::bindScope(q, scope);
        Worker::exec(q);
        QList<qint64> out;
        while (q.next())
            out.append(q.value(0).toLongLong());
        return out;
    };
    co_return co_await run<QList<qint64>>(std::move(job));
}

// An empty job. With a single pool thread it finishes only after the jobs queued ahead of it, and
// it also applies a pending switch to memory.
QCoro::Task<> HistoryStore::flush()
{
    auto job = [](int &) { return true; };
    co_await run<bool>(std::move(job));
}

} // namespace velto
