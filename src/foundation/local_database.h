#pragma once
// The device's local database: one SQLite file (through Qt's SQL module), one row
// per key, for data that grows with every conversation and is written often
// (sent texts, previews, drafts, read markers, history). It is a KeyValueStore.
//
// - All SQLite work and all sealing run on one worker thread of the database, in
//   the order the operations were called.
// - Values under the sealed prefixes never reach the file in the clear: each is
//   sealed (local_seal.h) with the row's key as associated data, so a value moved
//   under another key does not open. A sealed value that does not open counts as
//   damaged: it reads as none and is reported ("localdb.damaged"). Prefixes that
//   older files kept in the clear (`formerlyPlainPrefixes`) still read a plain value
//   once; it is sealed in place at that read when the sealing key exists, else by
//   the next write.
// - The sealing key is read from the credential store on first need and made by
//   the first write of a sealed value; a damaged stored key fails every sealed
//   operation with SealingKeyDamaged and is never replaced.
// - A file that does not open as a database, or fails its integrity check, is
//   reported ("localdb.corrupt"), kept aside as "<name>.corrupt-<time>" and
//   replaced by a fresh database holding every row of every table the damaged one
//   still reads (the history's tables too).
// - A failed operation reaches its caller as an exception.
#include "foundation/credential_store.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/key_value_store.h"
#include "foundation/local_seal.h"
#include "foundation/serial_gate.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>

class QThread;
class QObject;

namespace velto {

// The database (or its file) failed: cannot be opened or created, a statement failed.
class LocalDatabaseError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "LocalDatabaseError"; }
};

struct LocalDatabaseOptions {
    QString path;               // the SQLite file; its folder is made when missing
    QStringList sealedPrefixes; // values of keys that begin with one of these are sealed
    QString sealingKeyName;     // the credential-store key of the sealing key
    // Sealed prefixes whose values older files kept in the clear.
    QStringList formerlyPlainPrefixes;
};

class LocalDatabase final : public KeyValueStore {
public:
    LocalDatabase(LocalDatabaseOptions options, std::shared_ptr<CredentialStore> credentials,
                  ReportFailure report = {});
    // Lets every operation already handed to the worker land, then closes the file.
    // The database outlives its callers (a kept provider): an operation still waiting
    // for the sealing key when it goes is not carried out.
    ~LocalDatabase() override;
    LocalDatabase(const LocalDatabase &) = delete;
    LocalDatabase &operator=(const LocalDatabase &) = delete;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QList<KeyValueEntry>> readPrefix(QString prefix) override;

    // Completes once every operation called before it has landed.
    QCoro::Task<> flush();

    bool isSealed(const QString &key) const;
    bool wasPlain(const QString &key) const;
    const QString &path() const { return m_options.path; }

    struct Worker;

private:
    template <class T>
    struct Outcome {
        T value{};
        std::exception_ptr error;
        int damaged = 0;
    };
    template <class T, class Job>
    QFuture<Outcome<T>> post(Job job);
    // The key that sealed values under `key` (or the range) need; none when they need none.
    QCoro::Task<std::shared_ptr<const SealingKey>> keyFor(bool sealed, bool create);
    bool prefixTouchesSealed(const QString &prefix) const;

    LocalDatabaseOptions m_options;
    ReportFailure m_report;
    SealingKeySource m_keys;
    SerialGate m_gate;
    std::shared_ptr<Worker> m_worker;
    QThread *m_thread = nullptr;
    QObject *m_threadObject = nullptr; // lives on the worker thread; jobs are posted to it
};

} // namespace velto
