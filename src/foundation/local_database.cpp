/*
 * Keeps text values under text keys in a SQLite file, running every database step on one worker
 * thread so callers never wait on disk. Each public call takes a turn at a serial gate, fetches
 * the sealing key when the key falls under a sealed prefix, and posts a job to the worker;
 * releasing the turn only after posting keeps jobs in call order while results are awaited
 * separately. The worker opens the file on its first job, and when the file fails its check it
 * moves it aside, starts a fresh file and copies whatever rows still read. Values carry a one-byte
 * tag for plain or sealed; values that do not decode are skipped, counted and reported on the UI
 * thread rather than thrown, and values read plain under formerly plain prefixes are rewritten
 * sealed.
 */
#include "foundation/local_database.h"

#include "foundation/codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPromise>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <QCoroFuture>
#include <algorithm>
#include <atomic>

namespace velto {

namespace {

// The first byte of every stored value says how the rest is kept.
constexpr char kPlain = '\x00';
constexpr char kSealed = '\x01';

// Only the driver's message text is kept; callers wrap it in LocalDatabaseError.
QString sqlError(const QSqlQuery &q) { return q.lastError().text(); }

// Runs the reporter directly when already on the application's thread or when no application
// object exists, otherwise queues it to the application's event loop, so reports never run on the
// worker thread; the lambda captures copies of all three arguments.
void reportOnUiThread(const ReportFailure &report, std::exception_ptr error, const QString &tag)
{
    if (!report)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        report(error, {}, tag);
        return;
    }
    QMetaObject::invokeMethod(
        app, [report, error, tag] { report(error, {}, tag); }, Qt::QueuedConnection);
}

} // namespace

// Lives on the worker thread: the connection, its prepared statements, and the
// opening with its set-aside.
struct LocalDatabase::Worker {
    LocalDatabaseOptions options;
    ReportFailure report;
    // Unique per instance (from g_nextConnection), so two databases never share an entry in Qt's
    // process-wide connection registry.
    QString connection;
    // Set only after tryOpen succeeds; every job goes through ensureOpen, which returns at once
    // while this is true.
    bool open = false;
    // Prepared once per opening and reused by every job; reset in close before the connection is
    // removed, since Qt expects no query to outlive its connection.
    std::optional<QSqlQuery> getQuery;
    std::optional<QSqlQuery> putQuery;
    std::optional<QSqlQuery> removeQuery;
    std::optional<QSqlQuery> rangeQuery;
    std::optional<QSqlQuery> rangeOpenQuery;

    ~Worker() { close(); }

    // Safe to call repeatedly: the statements go first, then the database handle in the inner
    // scope, so no handle is alive when removeDatabase runs.
    void close()
    {
        getQuery.reset();
        putQuery.reset();
        removeQuery.reset();
        rangeQuery.reset();
        rangeOpenQuery.reset();
        if (QSqlDatabase::contains(connection)) {
            {
                QSqlDatabase db = QSqlDatabase::database(connection, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
        }
        open = false;
    }

    static bool run(QSqlQuery &q, const QString &sql, QString *reason)
    {
        if (q.exec(sql))
            return true;
        *reason = sqlError(q);
        return false;
    }

    // Expects the connection name to be unregistered; on failure the connection stays registered
    // and the caller must close before trying again.
    bool tryOpen(QString *reason)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(options.path);
        if (!db.open()) {
            *reason = db.lastError().text();
            return false;
        }
        QSqlQuery q(db);
        // A file that is not a database, or is damaged, fails here.
        if (!run(q, QStringLiteral("PRAGMA quick_check"), reason))
            return false;
        // quick_check answers a single row "ok" for a sound file; otherwise its first row
        // describes the problem and becomes the reason.
        if (!q.next() || q.value(0).toString() != QStringLiteral("ok")) {
            *reason = QStringLiteral("integrity check: %1").arg(q.value(0).toString());
            return false;
        }
        q.finish();
        // Keys are stored as blobs of their UTF-8 bytes, so SQLite orders and compares them
        // bytewise, matching the ranges built by prefixKeyRange.
        if (!run(q, QStringLiteral("PRAGMA journal_mode=WAL"), reason) ||
            !run(q, QStringLiteral("PRAGMA synchronous=NORMAL"), reason) ||
            !run(q,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS kv (k BLOB PRIMARY KEY NOT NULL, v BLOB NOT NULL) "
                                "WITHOUT ROWID"),
                 reason))
            return false;
        auto prepare = [&](std::optional<QSqlQuery> &slot, const QString &sql) {
            slot.emplace(db);
            if (!slot->prepare(sql)) {
                *reason = sqlError(*slot);
                return false;
            }
            return true;
        };
        // The && chain stops at the first failed statement, leaving later slots unset; open stays
        // false then, so they are never used. rangeOpenQuery serves ranges whose upper bound is
        // empty.
        return prepare(getQuery, QStringLiteral("SELECT v FROM kv WHERE k = ?")) &&
               prepare(putQuery, QStringLiteral("INSERT OR REPLACE INTO kv (k, v) VALUES (?, ?)")) &&
               prepare(removeQuery, QStringLiteral("DELETE FROM kv WHERE k = ?")) &&
               prepare(rangeQuery, QStringLiteral("SELECT k, v FROM kv WHERE k >= ? AND k < ? ORDER BY k")) &&
               prepare(rangeOpenQuery, QStringLiteral("SELECT k, v FROM kv WHERE k >= ? ORDER BY k"));
    }

    // Copies what the damaged file at `aside` still reads into the fresh, open
    // database: every table as it was made, its rows in key order up to the first
    // damaged page and again from the end back down to it. Returns the rows copied.
    // (SQLite's own recovery module is not part of the library this links.)
    int recoverFrom(const QString &aside)
    {
        // A second connection name, so reading the damaged file leaves the main connection alone;
        // it is removed once the handles in the inner scope are gone.
        const QString from = connection + QStringLiteral("-damaged");
        int copied = 0;
        {
            QSqlDatabase damaged = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), from);
            damaged.setDatabaseName(aside);
            damaged.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlDatabase fresh = QSqlDatabase::database(connection, false);
            if (damaged.open()) {
                QSqlQuery schema(damaged);
                QList<std::pair<QString, QString>> tables; // name, statement
                // Tables with no statement and SQLite's internal tables are skipped; each other
                // table is recreated from its own CREATE statement.
                if (schema.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql "
                                               "IS NOT NULL AND name NOT LIKE 'sqlite_%'")))
                    while (schema.next())
                        tables.append({schema.value(0).toString(), schema.value(1).toString()});
                schema.finish();
                for (const auto &[name, sql] : tables)
                    copied += copyTable(damaged, fresh, name, sql);
                damaged.close();
            }
        }
        QSqlDatabase::removeDatabase(from);
        return copied;
    }

    // Double-quotes an identifier and doubles quotes inside it, e.g. my"t becomes "my""t".
    static QString quoted(const QString &name)
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }

    static int copyTable(QSqlDatabase &damaged, QSqlDatabase &fresh, const QString &name, const QString &sql)
    {
        QSqlQuery make(fresh);
        // The table may exist already (the key-value table of a fresh file).
        QString create = sql;
        // Inserts IF NOT EXISTS unless already there: "CREATE TABLE kv (…)" becomes "CREATE TABLE
        // IF NOT EXISTS kv (…)", so the kv table made by tryOpen is reused; the lookahead keeps
        // the phrase from being doubled.
        create.replace(QRegularExpression(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?!IF\\s+NOT\\s+EXISTS)"),
                                          QRegularExpression::CaseInsensitiveOption),
                       QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        if (!make.exec(create))
            return 0;
        // The key that orders the rows: the primary key of a table without rowid, else the rowid.
        QSqlQuery info(damaged);
        QMap<int, QString> keyColumns;
        QStringList columns;
        // table_info gives the name in column 1 and the position in the primary key in column 5 (0
        // when not part of it); keyColumns is keyed by that position, so PRIMARY KEY(b, a) yields
        // b then a.
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(name))))
            return 0;
        while (info.next()) {
            columns << quoted(info.value(1).toString());
            if (const int pk = info.value(5).toInt(); pk > 0)
                keyColumns.insert(pk, quoted(info.value(1).toString()));
        }
        info.finish();
        if (columns.isEmpty())
            return 0;
        const bool withoutRowid = sql.contains(
            QRegularExpression(QStringLiteral("WITHOUT\\s+ROWID"), QRegularExpression::CaseInsensitiveOption));
        QStringList order = withoutRowid ? keyColumns.values() : QStringList{QStringLiteral("rowid")};
        const QString select =
            QStringLiteral("SELECT %1 FROM %2 ORDER BY ").arg(columns.join(QLatin1Char(',')), quoted(name));
        QStringList placeholders;
        for (int i = 0; i < columns.size(); ++i)
            placeholders << QStringLiteral("?");
        QSqlQuery insert(fresh);
        // OR IGNORE keeps rows already present (from the fresh file or the ascending pass); such
        // inserts affect no row, so copied counts only rows actually added.
        if (!insert.prepare(
                QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                    .arg(quoted(name), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))))
            return 0;
        int copied = 0;
        // Both passes go into one transaction, committed after the descending pass.
        fresh.transaction();
        // If a damaged page holds rows 40–45 of 100, the ascending pass copies 1–39 and the
        // descending pass 100 down to 46; a select that fails skips only that direction.
        for (const QString &direction : {QStringLiteral(" ASC"), QStringLiteral(" DESC")}) {
            QStringList by;
            for (const QString &c : order)
                by << c + direction;
            QSqlQuery rows(damaged);
            rows.setForwardOnly(true);
            if (!rows.exec(select + by.join(QLatin1Char(','))))
                continue;
            // Reading stops at the first page that does not read.
            while (rows.next()) {
                for (int i = 0; i < columns.size(); ++i)
                    insert.bindValue(i, rows.value(i));
                if (insert.exec() && insert.numRowsAffected() > 0)
                    ++copied;
            }
        }
        fresh.commit();
        return copied;
    }

    // Moves the file that does not open aside; returns where it went.
    QString setAside(const QString &reason)
    {
        // Named from the path, ".corrupt-" and the UTC time to the millisecond; when that name is
        // taken, -1, -2 and so on are tried until one is free.
        const QString stem = options.path + QStringLiteral(".corrupt-") +
                             QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
        QString aside = stem;
        for (int n = 1; QFile::exists(aside); ++n)
            aside = stem + QStringLiteral("-%1").arg(n);
        // Throwing here fails the job with the database still closed, so the next job attempts the
        // whole opening again.
        if (!QFile::rename(options.path, aside))
            throw LocalDatabaseError(
                QStringLiteral("the unreadable local database could not be kept aside: %1").arg(options.path));
        // The journal files belong to the file kept aside, never to its replacement.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (QFile::exists(options.path + suffix) && !QFile::rename(options.path + suffix, aside + suffix))
                QFile::remove(options.path + suffix);
        qWarning().noquote() << "[LocalDatabase] unreadable database kept aside as" << aside << "-" << reason;
        return aside;
    }

    void ensureOpen()
    {
        if (open)
            return;
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
            throw LocalDatabaseError(QStringLiteral("Qt's SQLite driver is not installed"));
        QDir().mkpath(QFileInfo(options.path).absolutePath());
        // Recorded before tryOpen, which creates the file; only a file that was there before is
        // set aside, while a new file that fails to open throws at once.
        const bool existed = QFile::exists(options.path);
        QString reason;
        if (tryOpen(&reason)) {
            open = true;
            return;
        }
        // Unregisters the failed connection so tryOpen can add it again under the same name.
        close();
        if (existed) {
            const QString aside = setAside(reason);
            if (tryOpen(&reason)) {
                open = true;
                // What the damaged file still reads moves into the fresh one.
                const int recovered = recoverFrom(aside);
                // The replacement is reported although opening succeeded; the job that triggered
                // it then proceeds on the fresh file.
                reportOnUiThread(report,
                                 std::make_exception_ptr(
                                     FormatError(QStringLiteral("local database replaced (%1 row(s) recovered): %2")
                                                     .arg(recovered)
                                                     .arg(reason))),
                                 QStringLiteral("localdb.corrupt"));
                return;
            }
            // Even the fresh file failed: the replacement is still reported, open stays false, and
            // the throw below fails this job while a later job retries.
            close();
            reportOnUiThread(
                report, std::make_exception_ptr(FormatError(QStringLiteral("local database replaced: %1").arg(reason))),
                QStringLiteral("localdb.corrupt"));
        }
        throw LocalDatabaseError(QStringLiteral("the local database cannot be opened: %1").arg(reason));
    }

    // Throws with the driver's message; otherwise returns the statement so the caller can read its
    // rows and then finish it.
    QSqlQuery &exec(std::optional<QSqlQuery> &q)
    {
        if (!q->exec())
            throw LocalDatabaseError(QStringLiteral("local database: %1").arg(sqlError(*q)));
        return *q;
    }

    std::optional<QByteArray> get(const QByteArray &key)
    {
        ensureOpen();
        getQuery->bindValue(0, key);
        QSqlQuery &q = exec(getQuery);
        std::optional<QByteArray> out;
        if (q.next())
            out = q.value(0).toByteArray();
        // Finishing releases the result so the prepared statement can be bound and run again by
        // the next job.
        q.finish();
        return out;
    }

    void put(const QByteArray &key, const QByteArray &value)
    {
        ensureOpen();
        putQuery->bindValue(0, key);
        putQuery->bindValue(1, value);
        exec(putQuery).finish();
    }

    void remove(const QByteArray &key)
    {
        ensureOpen();
        removeQuery->bindValue(0, key);
        exec(removeQuery).finish();
    }

    QList<std::pair<QByteArray, QByteArray>> range(const KeyRange &r)
    {
        ensureOpen();
        // An empty upper bound means the range is open at the top and needs the query without "k <
        // ?".
        std::optional<QSqlQuery> &slot = r.upper.isEmpty() ? rangeOpenQuery : rangeQuery;
        slot->bindValue(0, r.lower);
        if (!r.upper.isEmpty())
            slot->bindValue(1, r.upper);
        QSqlQuery &q = exec(slot);
        QList<std::pair<QByteArray, QByteArray>> out;
        while (q.next())
            out.append({q.value(0).toByteArray(), q.value(1).toByteArray()});
        q.finish();
        return out;
    }
};

namespace {

// Process-wide and atomic, so instances built on different threads still get distinct connection
// names.
std::atomic<quint64> g_nextConnection{1};

// The stored form of a value under `key`.
QByteArray encodeValue(const QByteArray &key, const QString &value, const SealingKey *sealing)
{
    // Layout: the tag byte, then either the UTF-8 text or the output of sealLocalValue, which is
    // given the row key as well.
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    if (sealing) {
        out.reserve(1 + utf8.size() + 40);
        out.append(kSealed);
        out.append(sealLocalValue(*sealing, utf8, key));
    } else {
        out.reserve(1 + utf8.size());
        out.append(kPlain);
        out.append(utf8);
    }
    return out;
}

// The value, or none when it is damaged: a sealed key's value must be sealed and
// open under its row key (or, with `plainToo`, may still be plain; `plain` then
// says so), any other must be plain; the text must be UTF-8.
std::optional<QString> decodeValue(const QByteArray &key, const QByteArray &stored, bool sealed,
                                   const SealingKey *sealing, bool plainToo = false, bool *plain = nullptr)
{
    // An empty blob has no tag byte and counts as damaged.
    if (stored.isEmpty())
        return std::nullopt;
    QByteArray utf8;
    // A formerly plain key may still hold a plain value; *plain tells the caller to rewrite it
    // sealed. A sealed-tag value for such a key takes the next branch.
    if (sealed && plainToo && stored.front() == kPlain) {
        utf8 = stored.mid(1);
        if (plain)
            *plain = true;
    } else if (sealed) {
        // Without a sealing key a sealed value cannot be opened and counts as damaged rather than
        // throwing.
        if (stored.front() != kSealed || !sealing)
            return std::nullopt;
        std::optional<QByteArray> opened = openLocalValue(*sealing, stored.mid(1), key);
        if (!opened)
            return std::nullopt;
        utf8 = std::move(*opened);
    } else {
        if (stored.front() != kPlain)
            return std::nullopt;
        utf8 = stored.mid(1);
    }
    // Applied to plain and opened values alike, so text that is not valid UTF-8 reads as none.
    if (!isValidUtf8(utf8))
        return std::nullopt;
    return QString::fromUtf8(utf8);
}

} // namespace

// The worker thread starts here, but the file is not touched until the first job runs ensureOpen.
LocalDatabase::LocalDatabase(LocalDatabaseOptions options, std::shared_ptr<CredentialStore> credentials,
                             ReportFailure report)
    : m_options(std::move(options)), m_report(std::move(report)),
      m_keys(std::move(credentials), m_options.sealingKeyName), m_worker(std::make_shared<Worker>())
{
    m_worker->options = m_options;
    m_worker->report = m_report;
    // e.g. "velto-localdb-1" for the first instance in the process.
    m_worker->connection = QStringLiteral("velto-localdb-%1").arg(g_nextConnection++);
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("velto-localdb"));
    m_threadObject = new QObject();
    // Lambdas queued on m_threadObject run on the worker thread one at a time, in the order they
    // were posted.
    m_threadObject->moveToThread(m_thread);
    m_thread->start();
}

LocalDatabase::~LocalDatabase()
{
    // Posted after every operation already called, so those land first.
    std::shared_ptr<Worker> worker = std::move(m_worker);
    QMetaObject::invokeMethod(
        m_threadObject,
        [worker]() mutable {
            worker->close();
            worker.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // Drops this thread's reference, so the queued job holds the last one and the Worker is
    // destroyed on its own thread before the wait below returns.
    worker.reset();
    m_thread->wait();
    delete m_threadObject;
    delete m_thread;
}

bool LocalDatabase::isSealed(const QString &key) const
{
    for (const QString &prefix : m_options.sealedPrefixes)
        if (key.startsWith(prefix))
            return true;
    return false;
}

bool LocalDatabase::wasPlain(const QString &key) const
{
    for (const QString &prefix : m_options.formerlyPlainPrefixes)
        if (key.startsWith(prefix))
            return true;
    return false;
}

// True when the prefix range and a sealed prefix overlap either way: with sealed "msg/", the
// prefixes "m" and "msg/a/" both need the key, "n" does not.
bool LocalDatabase::prefixTouchesSealed(const QString &prefix) const
{
    for (const QString &sealed : m_options.sealedPrefixes)
        if (prefix.startsWith(sealed) || sealed.startsWith(prefix))
            return true;
    return false;
}

template <class T, class Job>
QFuture<LocalDatabase::Outcome<T>> LocalDatabase::post(Job job)
{
    // The promise is shared with the queued job; any exception from the job is stored in
    // outcome.error rather than thrown across threads, and the future resolves when the job
    // finishes.
    auto promise = std::make_shared<QPromise<Outcome<T>>>();
    QFuture<Outcome<T>> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_threadObject,
        [promise, worker = m_worker, job = std::move(job)]() mutable {
            Outcome<T> outcome;
            try {
                job(*worker, outcome);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            promise->addResult(std::move(outcome));
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

// Unsealed keys get a null key with no credential lookup; create is true only for writes, so
// reading never creates a key. A damaged key is reported under its own tag and then rethrown,
// failing the call.
QCoro::Task<std::shared_ptr<const SealingKey>> LocalDatabase::keyFor(bool sealed, bool create)
{
    if (!sealed)
        co_return std::shared_ptr<const SealingKey>();
    try {
        co_return co_await m_keys.key(create);
    } catch (const SealingKeyDamaged &) {
        reportOnUiThread(m_report, std::current_exception(), QStringLiteral("localdb.key_damaged"));
        throw;
    }
}

namespace {

// The damaged count is reported even when an error follows, then the error is rethrown, else the
// value returned.
template <class T>
T settle(const ReportFailure &report, T &&value, std::exception_ptr error, int damaged)
{
    if (damaged > 0)
        reportOnUiThread(report,
                         std::make_exception_ptr(FormatError(
                             QStringLiteral("%1 local value(s) did not open and were skipped").arg(damaged))),
                         QStringLiteral("localdb.damaged"));
    if (error)
        std::rethrow_exception(error);
    return std::forward<T>(value);
}

} // namespace

QCoro::Task<std::optional<QString>> LocalDatabase::read(QString key)
{
    // The turn spans keyFor, which may suspend, and the post, so jobs enter the worker's queue in
    // call order; it is released before awaiting so the next call can queue its job.
    SerialGate::Guard turn = co_await m_gate.turn();
    const bool sealed = isSealed(key);
    const bool plainToo = sealed && wasPlain(key);
    const std::shared_ptr<const SealingKey> sealing = co_await keyFor(sealed, false);
    auto future = post<std::optional<QString>>([key, sealed, plainToo, sealing](Worker &w, auto &out) {
        const QByteArray k = key.toUtf8();
        const std::optional<QByteArray> stored = w.get(k);
        if (!stored)
            return;
        bool plain = false;
        // A value that does not decode reads as none and is counted for the report.
        out.value = decodeValue(k, *stored, sealed, sealing.get(), plainToo, &plain);
        if (!out.value)
            out.damaged = 1;
        else if (plain && sealing)
            w.put(k, encodeValue(k, *out.value, sealing.get())); // sealed from now on
    });
    turn.release();
    // Copied into the coroutine frame before suspending, so settle uses this copy.
    const ReportFailure report = m_report;
    Outcome<std::optional<QString>> outcome = co_await future;
    co_return settle(report, std::move(outcome.value), outcome.error, outcome.damaged);
}

QCoro::Task<> LocalDatabase::write(QString key, QString value)
{
    SerialGate::Guard turn = co_await m_gate.turn();
    const bool sealed = isSealed(key);
    // create is true: the first sealed write is what makes the key.
    const std::shared_ptr<const SealingKey> sealing = co_await keyFor(sealed, true);
    auto future = post<bool>([key, value, sealing](Worker &w, auto &) {
        const QByteArray k = key.toUtf8();
        w.put(k, encodeValue(k, value, sealing.get()));
    });
    turn.release();
    const ReportFailure report = m_report;
    Outcome<bool> outcome = co_await future;
    settle(report, std::move(outcome.value), outcome.error, 0);
}

QCoro::Task<> LocalDatabase::remove(QString key)
{
    SerialGate::Guard turn = co_await m_gate.turn();
    // Removal needs no sealing key, as nothing is decoded.
    auto future = post<bool>([key](Worker &w, auto &) { w.remove(key.toUtf8()); });
    turn.release();
    const ReportFailure report = m_report;
    Outcome<bool> outcome = co_await future;
    settle(report, std::move(outcome.value), outcome.error, 0);
}

QCoro::Task<QList<KeyValueEntry>> LocalDatabase::readPrefix(QString prefix)
{
    SerialGate::Guard turn = co_await m_gate.turn();
    const std::shared_ptr<const SealingKey> sealing = co_await keyFor(prefixTouchesSealed(prefix), false);
    // Copies go into the job so the worker thread never reads m_options.
    const QStringList sealedPrefixes = m_options.sealedPrefixes;
    const QStringList plainPrefixes = m_options.formerlyPlainPrefixes;
    auto future = post<QList<KeyValueEntry>>([prefix, sealing, sealedPrefixes, plainPrefixes](Worker &w, auto &out) {
        using Rows = QList<std::pair<QByteArray, QByteArray>>;
        const Rows rows = w.range(prefixKeyRange(prefix));
        // Opening thousands of values is spread over the thread pool in slices; the
        // slices come back in order.
        struct Slice {
            QList<KeyValueEntry> entries;
            int damaged = 0;
            QList<qsizetype> plain; // rows still kept in the clear
        };
        // Decodes rows [begin, end); for values read plain it records their index within the
        // slice.
        auto open = [&](qsizetype begin, qsizetype end) {
            Slice slice;
            slice.entries.reserve(end - begin);
            for (qsizetype i = begin; i < end; ++i) {
                const auto &[k, stored] = rows[i];
                const QString key = QString::fromUtf8(k);
                bool sealed = false, plainToo = false, plain = false;
                for (const QString &p : sealedPrefixes)
                    sealed = sealed || key.startsWith(p);
                for (const QString &p : plainPrefixes)
                    plainToo = plainToo || key.startsWith(p);
                if (std::optional<QString> value = decodeValue(k, stored, sealed, sealing.get(), plainToo, &plain)) {
                    // The index is taken before the append, so it equals the entry's position in
                    // slice.entries.
                    if (plain)
                        slice.plain.append(slice.entries.size());
                    slice.entries.append(KeyValueEntry{key, std::move(*value)});
                } else {
                    ++slice.damaged;
                }
            }
            return slice;
        };
        // 2500 rows give slices [0,1024), [1024,2048) and [2048,2500), decoded in parallel with
        // results in slice order; 1024 rows or fewer, including none, are decoded here as one
        // slice.
        constexpr qsizetype kSlice = 1024;
        QList<std::pair<qsizetype, qsizetype>> slices;
        for (qsizetype begin = 0; begin < rows.size(); begin += kSlice)
            slices.append({begin, std::min(begin + kSlice, rows.size())});
        const QList<Slice> opened =
            slices.size() <= 1
                ? QList<Slice>{open(0, rows.size())}
                : QtConcurrent::blockingMapped(
                      slices, [&open](const std::pair<qsizetype, qsizetype> &r) { return open(r.first, r.second); });
        out.value.reserve(rows.size());
        for (const Slice &slice : opened) {
            // Rewrites run on the worker thread after the parallel decoding, since the connection
            // is used only from the thread that opened it.
            if (sealing)
                for (qsizetype i : slice.plain) {
                    const QByteArray k = slice.entries[i].key.toUtf8();
                    w.put(k, encodeValue(k, slice.entries[i].value, sealing.get())); // sealed from now on
                }
            out.value.append(slice.entries);
            out.damaged += slice.damaged;
        }
    });
    turn.release();
    const ReportFailure report = m_report;
    Outcome<QList<KeyValueEntry>> outcome = co_await future;
    co_return settle(report, std::move(outcome.value), outcome.error, outcome.damaged);
}

// Posts an empty job, so it completes once every job posted before it has run; the job's outcome
// is not examined.
QCoro::Task<> LocalDatabase::flush()
{
    SerialGate::Guard turn = co_await m_gate.turn();
    auto future = post<bool>([](Worker &, auto &) {});
    turn.release();
    co_await future;
}

} // namespace velto
