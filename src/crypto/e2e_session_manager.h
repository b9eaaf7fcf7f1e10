#pragma once
// The end-to-end session state of one account in one space: the native session,
// its identity, registration id and whole state in the secret store, batches of
// prekey bundles, sessions with a peer's devices and with the user's own other
// devices, encryption for all of them, and decryption that checks who a message
// is from.
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/failure_reporter.h"
#include "foundation/json.h"
#include "foundation/secret_store.h"
#include "crypto/e2e_session_service.h"
#include "crypto/prekeys_api_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

// One remote device as the native session addresses it.
struct PeerDeviceInfo {
    QString deviceId;     // the service's id of the device
    quint32 deviceNumber; // the number the native session uses for it
    QString identityKey;  // base64url without padding

    bool operator==(const PeerDeviceInfo &) const = default;
};

struct DeviceEncryptedMessage {
    QString deviceId; // the recipient device's service id
    EncryptedMessage message;

    bool operator==(const DeviceEncryptedMessage &) const = default;
};

// A device identity of an account that is new, replaced or gone, as the manager
// saw it. Kept per account (the newest 20) for the conversation to show and for key
// verification.
struct IdentityChange {
    enum class Kind { NewDevice, Replaced, Removed };
    Kind kind = Kind::NewDevice;
    QString accountId;
    QString deviceId; // the service's id of the device
    quint32 deviceNumber = 0;
    QString oldIdentityKey; // base64url; empty for a new device
    QString newIdentityKey; // base64url; empty for a removed device
    // Confirmed by the account's current bundles (and the key-transparency log when
    // one is configured) and applied; an unconfirmed change blocks the device.
    bool confirmed = false;
    qint64 atMs = 0;

    bool operator==(const IdentityChange &) const = default;
    Json toJson() const;
    static std::optional<IdentityChange> fromJson(const Json &json);
};

QString identityChangeKindText(IdentityChange::Kind kind); // "new_device", "replaced", "removed"

// A received prekey message from an identity that the claimed account's current
// bundles (and the log) do not show: kept, not delivered, until they do.
struct HeldMessage {
    QString claimedSender;
    QString identityKey; // base64url; the identity the message proved
    QByteArray ciphertext;
    qint64 receivedMs = 0;

    bool operator==(const HeldMessage &) const = default;
};

struct ReceivedMessage {
    enum class Status { Delivered, HeldFromNewDevice };
    Status status = Status::Delivered;
    QByteArray plaintext; // empty while held
    QString senderAccountId;
    QString senderIdentityKey;      // base64url without padding, proven by the session
    quint32 senderDeviceNumber = 0; // 0 while held
    QString senderDeviceId;         // the service's id when known
    // Set when this message showed a device identity new to a known account.
    std::optional<IdentityChange> change;
};

// A message was held as "from a new device": its identity is not one the claimed
// account's current bundles show (see E2eSessionManager::receive).
class HeldMessageError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "HeldMessageError"; }
};

// Encryption was asked for a device whose identity is not the one the session holds
// for it, or whose identity changed without confirmation: nothing was encrypted.
class StaleDeviceError : public VeltoError {
public:
    StaleDeviceError(const QString &message, QStringList deviceIds)
        : VeltoError(message), m_deviceIds(std::move(deviceIds))
    {}
    const QStringList &deviceIds() const { return m_deviceIds; }
    const char *typeName() const override { return "StaleDeviceError"; }

private:
    QStringList m_deviceIds;
};

// The space's stored end-to-end state could not be opened. It was kept aside; the
// user may start a new device identity for the space (E2eSessionManagers).
class E2eStateUnreadableError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "E2eStateUnreadableError"; }
};

// Whether a device identity may be trusted beyond the account's current bundles:
// with a key-transparency log configured, whether the log publishes it. Consulted
// before every identity the manager takes in.
using IdentityConfirmer = std::function<QCoro::Task<bool>(QString accountId, PeerDeviceBundle bundle)>;

// Storage keys; they name the space, not the account.
QString e2eIdentityKey(const QString &space);
QString e2eRegistrationIdKey(const QString &space);
QString e2eStateKey(const QString &space);
QString e2eNextOneTimePreKeyIdKey(const QString &space);
QString e2ePeerDeviceMapKey(const QString &space, const QString &peerAccountId);
QString e2eOwnDeviceMapKey(const QString &space);
// Changes of an account's device identities and the unconfirmed ones pending.
QString e2ePeerRecordKey(const QString &space, const QString &accountId);
// Held messages of the space.
QString e2eHeldKey(const QString &space);
// The signed and KEM prekey ids in use and when each became current.
QString e2ePrekeyRotationKey(const QString &space);
// Where an unreadable stored value is kept aside: "velto.e2e.unreadable." + space +
// "." + ms + "." + what + ".v1", what being "identity", "regid" or "state".
QString e2eUnreadableKey(const QString &space, qint64 ms, const QString &what);

// Runs its operations one at a time, in the order they were started: every
// operation's save exports the session as that operation left it, so saves land in
// order and the stored state always ends as the state after the last change. An
// operation that fails hands over to the next one all the same.
//
// Only one manager per space may be in use: the application opens them through
// `E2eSessionManagers`, which keeps the one of each space.
class E2eSessionManager : public std::enable_shared_from_this<E2eSessionManager> {
public:
    // How many bundles one publication makes.
    static constexpr quint32 kBundlesPerBatch = 20;
    // At or below this many one-time prekeys on the service a new batch is published.
    static constexpr qint64 kReplenishThreshold = 4;
    // The signed and KEM prekeys are replaced this often...
    static constexpr qint64 kPrekeyRotationMs = 7LL * 24 * 3600 * 1000;
    // ...and an old one is kept at least this long after it was replaced (peers may
    // hold a bundle naming it), and for as long as a session made with it waits for
    // the peer's first answer.
    static constexpr qint64 kRetiredPrekeyGraceMs = 30LL * 24 * 3600 * 1000;
    // Held messages kept per space; the oldest goes first.
    static constexpr int kMaxHeldMessages = 20;
    // Changes kept per account.
    static constexpr int kMaxChangesKept = 20;
    // Delivered plaintexts kept in memory for the run, so that a retried decrypt of
    // a message the session already consumed still has its text.
    static constexpr int kConsumedKept = 256;

    // Opens the session of `space` ("life" or "work") from `store`, or creates and
    // persists a new identity when none (or no registration id) is stored. Saves no
    // state. `accountId` is the session's local name in the native library. A stored
    // state that does not open is kept aside under `e2eUnreadableKey`, reported as
    // "e2e.state_unreadable", and the manager opens unreadable: its operations fail
    // with E2eStateUnreadableError until a new identity is started.
    static QCoro::Task<std::shared_ptr<E2eSessionManager>> loadOrCreate(
        QString accountId, QString space, std::shared_ptr<SecretStore> store,
        std::shared_ptr<FailureReporter> reporter = nullptr, std::shared_ptr<Clock> clock = nullptr);

    // A new device identity for the space, replacing whatever is stored (an
    // unreadable value stays aside): new identity and registration id, an empty
    // state, no held messages; the prekey ids go on from where they were. The caller
    // publishes bundles next; peers then see this device's identity change.
    static QCoro::Task<std::shared_ptr<E2eSessionManager>> startNewIdentity(
        QString accountId, QString space, std::shared_ptr<SecretStore> store,
        std::shared_ptr<FailureReporter> reporter = nullptr, std::shared_ptr<Clock> clock = nullptr);

    // Makes 20 bundles with one-time prekey ids preKeyId..preKeyId+19 and the
    // current signed and KEM prekeys, saves the state, uploads them, and then raises
    // the stored next one-time prekey id to preKeyId+20. A failed upload leaves the
    // next id as it was.
    QCoro::Task<PreKeyUploadResult> generateAndUploadBundle(std::shared_ptr<const PreKeysApiService> api,
                                                            quint32 preKeyId = 1);

    // Publishes a batch from the stored next id when the service holds 4 one-time
    // prekeys of this device or fewer, or when the signed and KEM prekeys are due
    // for replacement (they then get new ids, and old ones past their grace are
    // removed). Never fails: failures are reported as "e2e.opk_replenish".
    QCoro::Task<> replenishOneTimePreKeysIfLow(std::shared_ptr<const PreKeysApiService> api);

    // Sessions with every device of the peer, in the service's order. A device whose
    // identity changed is not taken silently: the change is recorded (and a verified
    // peer's verification marked changed), and once confirmed (the current bundles,
    // and the log when configured) the old session and identity are archived and the
    // new one set up; an unconfirmed device is left out and blocked for encryption.
    // Devices that no longer have a bundle are archived and recorded as removed.
    QCoro::Task<QList<PeerDeviceInfo>> establishSessionWithPeer(QString peerAccountId,
                                                                std::shared_ptr<const PreKeysApiService> api);

    // Sessions with the own account's other devices (all of them when
    // `ownDeviceId` is empty); empty, and nothing saved, when there is none.
    QCoro::Task<QList<PeerDeviceInfo>> establishSessionWithOwnDevices(QString ownAccountId,
                                                                      std::shared_ptr<const PreKeysApiService> api,
                                                                      QString ownDeviceId);

    // One ciphertext per device, in the devices' order; one save after the last.
    // Fails with StaleDeviceError, encrypting nothing, when a device's identity key is
    // not the one the session holds for it or has an unconfirmed change.
    QCoro::Task<QList<DeviceEncryptedMessage>> encryptToAllDevices(QList<PeerDeviceInfo> devices, QString accountId,
                                                                   QByteArray plaintext);

    // Any received ciphertext, from a peer or from an own other device, with the
    // sender identity and device the session proved. A message from a device the
    // session knows for `claimedSender` is delivered. A prekey message from another
    // identity is checked against the claimed account's current bundles (fetched
    // with the prekeys client last given to this manager) and the log when
    // configured: when they show it, it is taken in, delivered and the new device
    // recorded; otherwise it is held (see heldMessages) and nothing in the session
    // changes. An identity the session holds for another account is refused
    // (SessionError). A failed save after a successful decrypt does not lose the
    // message: the plaintext is returned, the failure reported as "e2e.state_save"
    // and the save retried; a repeated decrypt of the same ciphertext in this run
    // returns the same message.
    QCoro::Task<ReceivedMessage> receive(QByteArray ciphertext, bool isPreKey, QString claimedSender);

    // `receive` for callers that want the text only: a held message fails with
    // HeldMessageError. With `keep`, the plaintext is handed to it inside the
    // operation's turn, after the decryption and before the state that consumed the
    // message's keys is saved: a crash in between leaves a kept plaintext and an old
    // state, never a lost message. A failing `keep` is reported ("e2e.history_keep")
    // and the message is still returned.
    using KeepPlaintext = std::function<QCoro::Task<>(const QByteArray &plaintext)>;
    QCoro::Task<QByteArray> decryptFromSelf(QByteArray ciphertext, bool isPreKey, QString senderAccountId,
                                            KeepPlaintext keep = {});

    // One ciphertext and the accounts it may be from, tried in order (a peer's
    // message, else a copy from the own other device).
    struct DecryptAttempt {
        QByteArray ciphertext;
        bool isPreKey = false;
        QStringList senders;
    };
    struct DecryptOutcome {
        std::optional<ReceivedMessage> message; // none: not decrypted (see error)
        QString error;
        std::exception_ptr failure; // the last attempt's failure
    };
    using KeepDecrypted = std::function<QCoro::Task<>(const QList<DecryptOutcome> &outcomes)>;
    // Decrypts a run of messages in one turn and saves the state once, at the end:
    // `keep` gets every outcome before that save (see decryptFromSelf). A message that
    // no sender opens and whose identity no sender's bundles show is held under the
    // first sender, as `receive` would hold it.
    QCoro::Task<QList<DecryptOutcome>> decryptRun(QList<DecryptAttempt> attempts, KeepDecrypted keep = {});

    // Tries the held messages again against fresh bundles; returns those delivered now.
    QCoro::Task<QList<ReceivedMessage>> releaseHeld();
    QCoro::Task<QList<HeldMessage>> heldMessages();

    // The recorded changes of an account's device identities, oldest first, and
    // those still waiting for confirmation.
    QCoro::Task<QList<IdentityChange>> identityChanges(QString accountId);
    // Called with every change as it is recorded.
    void setChangeObserver(std::function<void(const IdentityChange &)> observer)
    {
        m_changeObserver = std::move(observer);
    }

    // Consulted before an identity is taken in; none: the current bundles decide.
    void setIdentityConfirmer(IdentityConfirmer confirmer) { m_confirmer = std::move(confirmer); }
    // The prekeys client used to check senders at decryption; every operation that is
    // given one remembers it.
    void setBundleSource(std::shared_ptr<const PreKeysApiService> api) { m_bundles = std::move(api); }

    const QString &accountId() const { return m_accountId; }
    const QString &space() const { return m_space; }
    const E2eSessionService &session() const { return *m_session; }
    const std::shared_ptr<SecretStore> &store() const { return m_store; }
    bool isStateUnreadable() const { return !m_session; }
    // Whether a state save failed and has not been made good yet.
    bool hasUnsavedState() const { return m_unsaved; }

    // Where background failures are reported (none: only the debug line).
    void setErrorReporter(std::shared_ptr<FailureReporter> reporter) { m_reporter = std::move(reporter); }
    void setClock(std::shared_ptr<Clock> clock);

    // Retires the manager: operations started from now on fail with a StateError.
    // `E2eSessionManagers` retires a space's manager before it opens the next one.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }
    // Completes once every operation started before it has finished.
    QCoro::Task<> drain();

    E2eSessionManager(std::optional<E2eSessionService> session, std::shared_ptr<SecretStore> store, QString space,
                      QString accountId);

private:
    // The FIFO of operations: `co_await turn()` waits until every operation started
    // earlier is done; the returned guard hands over to the next one when destroyed.
    class Turn;
    struct TurnAwaiter;
    TurnAwaiter turn();
    void handOver();

    struct PeerRecord;
    struct Rotation;

    QCoro::Task<PreKeyUploadResult> publishBatch(const PreKeysApiService &api, quint32 firstId, bool rotate);
    QCoro::Task<> persistIdentity();
    QCoro::Task<> persistState();
    // A save that may fail without failing the operation: reported, retried later.
    QCoro::Task<> persistStateOrRetry();
    static QCoro::Task<> retrySave(std::weak_ptr<E2eSessionManager> weak, qint64 delayMs);
    QCoro::Task<QList<PeerDeviceInfo>> numberDevices(QString mapKey, quint32 firstNumber,
                                                     QList<PeerDeviceBundle> bundles);
    QCoro::Task<QList<PeerDeviceInfo>> setUpDevices(QString accountId, QString mapKey, quint32 firstNumber,
                                                    QList<PeerDeviceBundle> bundles);
    QCoro::Task<bool> confirmIdentity(QString accountId, PeerDeviceBundle bundle);
    QCoro::Task<ReceivedMessage> receiveLocked(QByteArray ciphertext, bool isPreKey, QString claimedSender,
                                               bool holdWhenUnconfirmed);
    QCoro::Task<std::optional<ReceivedMessage>> takeInNewIdentity(QByteArray ciphertext, bool isPreKey,
                                                                  QString claimedSender, QByteArray identity);
    QCoro::Task<> hold(HeldMessage message);
    QCoro::Task<QList<HeldMessage>> readHeld();
    QCoro::Task<> writeHeld(QList<HeldMessage> held);
    QCoro::Task<PeerRecord *> peerRecord(QString accountId);
    QCoro::Task<> savePeerRecord(QString accountId);
    QCoro::Task<> recordChange(IdentityChange change);
    QCoro::Task<Rotation> readRotation();
    void cacheDeviceMap(const QString &mapKey, const Json &map);
    QCoro::Task<QString> deviceIdOf(QString mapKey, quint32 number);
    QCoro::Task<quint32> readNextOneTimePreKeyId();
    void ensureOpen() const;
    void rememberConsumed(size_t key, const QByteArray &ciphertext, const ReceivedMessage &message);
    const QString &mapKeyOf(const QString &accountId);
    void report(const QString &tag, std::exception_ptr error) const;

    std::optional<E2eSessionService> m_session; // none: the stored state is unreadable
    std::shared_ptr<SecretStore> m_store;
    QString m_space;
    QString m_accountId;
    QString m_ownDeviceId;
    std::shared_ptr<FailureReporter> m_reporter;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<const PreKeysApiService> m_bundles;
    IdentityConfirmer m_confirmer;
    std::function<void(const IdentityChange &)> m_changeObserver;
    QHash<QString, std::shared_ptr<PeerRecord>> m_peerRecords;
    QHash<QString, QHash<quint32, QString>> m_deviceIds; // by device map key: number -> service id
    std::optional<QList<HeldMessage>> m_held;
    struct Consumed {
        QByteArray ciphertext;
        ReceivedMessage message;
    };
    QHash<size_t, Consumed> m_consumed; // by a hash of the ciphertext
    std::deque<size_t> m_consumedOrder;
    QHash<QString, QString> m_mapKeyOf; // sender -> its device map's key
    QByteArray m_lastIdentity;          // the last sender identity and its text form
    QString m_lastIdentityKey;
    bool m_unsaved = false;
    bool m_retryScheduled = false;
    bool m_closed = false;
    bool m_busy = false;
    bool m_deferSave = false; // a run saves once, at its end
    bool m_saveDeferred = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace velto
