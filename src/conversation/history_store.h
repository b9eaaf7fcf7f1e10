#pragma once
// The kept history of conversations: every message this device decrypted or sent,
// with its exact plaintext, so that a reopened conversation never asks the ratchet
// to open a ciphertext twice (it refuses a second decryption as a duplicate).
//
// Rows live in tables of their own in the device's local database file. From the
// moment the run's credentials are held in memory only (at start or later), new
// sealed rows go to an in-memory copy of the tables instead: a key that dies with
// the run would leave rows in the file that nobody can open. Removals (tombstones,
// dropped rows, owed deletes) still reach the file, so it never shows again what
// was deleted. Nothing the server sends or leaves out removes a row: only a
// deletion seen as such (a tombstone, a deleted flag) empties one. Each plaintext is sealed
// (XChaCha20-Poly1305, local_seal.h) under the history's sealing key with space,
// account, conversation, seq and message id as associated data; nothing of a
// message's content is kept in the clear. All SQL and sealing run on one worker
// thread, in the order called. A row that does not open (altered, or sealed under
// another key) is skipped and reported as "conversation.history_damaged".
#include "foundation/credential_store.h"
#include "foundation/failure_reporter.h"
#include "foundation/local_seal.h"
#include "foundation/serial_gate.h"
#include "messaging/conversation_records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace velto {

struct HistoryScope {
    QString space;
    QString account;
    QString conversation;
};

struct KeptMessage {
    qint64 seq = 0;
    QString messageId;
    QString serverTime; // ISO 8601 as the service gave it, or the local time of sending
    bool mine = false;
    // The server's flags as last seen.
    bool deleted = false;
    bool edited = false;
    QList<ReactionSummary> reactions;
    QByteArray digest;    // SHA-256 of the ciphertext it was opened from; empty for own sends
    QByteArray plaintext; // exact bytes; empty for a tombstone

    bool operator==(const KeptMessage &) const = default;
};

class HistoryStoreError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "HistoryStoreError"; }
};

class HistoryStore {
public:
    // `path` empty: an in-memory database that lives as long as this store.
    // `credentialsInMemory` is asked before each operation; once it answers true the
    // store keeps its rows in memory for the rest of its life.
    using InMemoryCheck = std::function<bool()>;
    HistoryStore(QString path, std::shared_ptr<CredentialStore> credentials, QString sealingKeyName,
                 ReportFailure report = {}, InMemoryCheck credentialsInMemory = {});
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    static QByteArray digestOf(const QByteArray &ciphertext);

    // The newest `limit` rows, ascending by seq.
    QCoro::Task<QList<KeptMessage>> newest(HistoryScope scope, int limit);
    // Up to `limit` rows below `seq`, ascending.
    QCoro::Task<QList<KeptMessage>> before(HistoryScope scope, qint64 seq, int limit);
    // The rows with these seqs (those kept), ascending.
    QCoro::Task<QList<KeptMessage>> bySeqs(HistoryScope scope, QList<qint64> seqs);
    // The highest kept seq, 0 when none.
    QCoro::Task<qint64> newestSeq(HistoryScope scope);
    // Inserts whole rows or replaces those of the same message (a tombstone's
    // plaintext is dropped). A row under the seq of another kept message is refused
    // and reported as "conversation.history_conflict"; the kept one stays.
    QCoro::Task<> keep(HistoryScope scope, QList<KeptMessage> messages);
    // Sets the server flags of kept rows without touching their plaintext; a row
    // marked deleted loses its plaintext for good.
    QCoro::Task<> updateFlags(HistoryScope scope, QList<KeptMessage> flags);
    // What a kept plaintext says as text, for the search; called on the worker.
    using SearchedText = std::function<QString(const QByteArray &plaintext)>;
    // The rows whose text contains `query` (lower-cased, trimmed), not deleted,
    // newest first. Runs whole on the worker. Without `searched`, a plaintext says
    // what the conversation's own kinds read from it.
    QCoro::Task<QList<KeptMessage>> search(HistoryScope scope, QString query, SearchedText searched = {});

    // Deletes on the server still owed (a viewed view-once), retried at later loads.
    QCoro::Task<> addPendingDelete(HistoryScope scope, qint64 seq);
    QCoro::Task<> removePendingDelete(HistoryScope scope, qint64 seq);
    QCoro::Task<QList<qint64>> pendingDeletes(HistoryScope scope);

    // Completes once every operation called before it has landed.
    QCoro::Task<> flush();
    // True once rows are kept in memory (see above).
    bool keptInMemory() const { return m_memory; }

    struct Worker;

private:
    // The key to seal and open with. Switches the store to memory first when the
    // credentials went there; the key then is the file's key when it was read
    // before (so the file's rows copied to memory still open), else one made for
    // this run and kept nowhere.
    QCoro::Task<std::shared_ptr<const SealingKey>> sealingKey(bool create);
    // Switches to memory when the credentials are there now.
    void followCredentials();
    void reportDamaged(int count) const;
    void reportConflicts(int count) const;
    template <class T, class Job>
    QCoro::Task<T> run(Job job);

    ReportFailure m_report;
    InMemoryCheck m_credentialsInMemory;
    bool m_memory = false;
    std::shared_ptr<const SealingKey> m_fileKey; // read while the credentials were durable
    std::shared_ptr<const SealingKey> m_runKey;  // the key while in memory
    SealingKeySource m_keys;
    SerialGate m_keyGate;
    std::shared_ptr<Worker> m_worker;
    std::unique_ptr<QThreadPool> m_pool;
};

} // namespace velto
