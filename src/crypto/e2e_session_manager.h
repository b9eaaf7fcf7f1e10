#pragma once
// The end-to-end session state of one account in one space: the native session,
// its identity, registration id and whole state in the secret store, batches of
// prekey bundles, sessions with a peer's devices and with the user's own other
// devices, and encryption for all of them.
#include "foundation/failure_reporter.h"
#include "foundation/secret_store.h"
#include "crypto/e2e_session_service.h"
#include "crypto/prekeys_api_service.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <coroutine>
#include <deque>
#include <memory>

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

// Storage keys; they name the space, not the account.
QString e2eIdentityKey(const QString &space);
QString e2eRegistrationIdKey(const QString &space);
QString e2eStateKey(const QString &space);
QString e2eNextOneTimePreKeyIdKey(const QString &space);
QString e2ePeerDeviceMapKey(const QString &space, const QString &peerAccountId);
QString e2eOwnDeviceMapKey(const QString &space);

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

    // Opens the session of `space` ("life" or "work") from `store`, or creates and
    // persists a new identity when none (or no registration id) is stored. Saves no
    // state. `accountId` is the session's local name in the native library.
    static QCoro::Task<std::shared_ptr<E2eSessionManager>> loadOrCreate(QString accountId, QString space,
                                                                        std::shared_ptr<SecretStore> store);

    // Makes 20 bundles with one-time prekey ids preKeyId..preKeyId+19, saves the
    // state, uploads them, and then raises the stored next one-time prekey id to
    // preKeyId+20. A failed upload leaves the next id as it was.
    QCoro::Task<PreKeyUploadResult> generateAndUploadBundle(std::shared_ptr<const PreKeysApiService> api,
                                                            quint32 preKeyId = 1);

    // Publishes a batch from the stored next id when the service holds 4 one-time
    // prekeys of this device or fewer. Never fails: failures are reported as
    // "e2e.opk_replenish".
    QCoro::Task<> replenishOneTimePreKeysIfLow(std::shared_ptr<const PreKeysApiService> api);

    // Sessions with every device of the peer, in the service's order.
    QCoro::Task<QList<PeerDeviceInfo>> establishSessionWithPeer(QString peerAccountId,
                                                                std::shared_ptr<const PreKeysApiService> api);

    // Sessions with the own account's other devices (all of them when
    // `ownDeviceId` is empty); empty, and nothing saved, when there is none.
    QCoro::Task<QList<PeerDeviceInfo>> establishSessionWithOwnDevices(QString ownAccountId,
                                                                      std::shared_ptr<const PreKeysApiService> api,
                                                                      QString ownDeviceId);

    // One ciphertext per device, in the devices' order; one save after the last.
    QCoro::Task<QList<DeviceEncryptedMessage>> encryptToAllDevices(QList<PeerDeviceInfo> devices, QString accountId,
                                                                   QByteArray plaintext);

    // Any received ciphertext, from a peer or from an own other device. Saves only
    // after a successful decrypt.
    QCoro::Task<QByteArray> decryptFromSelf(QByteArray ciphertext, bool isPreKey, QString senderAccountId);

    const QString &accountId() const { return m_accountId; }
    const QString &space() const { return m_space; }
    const E2eSessionService &session() const { return m_session; }
    const std::shared_ptr<SecretStore> &store() const { return m_store; }

    // Where replenish failures are reported (none: only the debug line).
    void setErrorReporter(std::shared_ptr<FailureReporter> reporter) { m_reporter = std::move(reporter); }

    // Retires the manager: operations started from now on fail with a StateError.
    // `E2eSessionManagers` retires a space's manager before it opens the next one.
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }
    // Completes once every operation started before it has finished.
    QCoro::Task<> drain();

    E2eSessionManager(E2eSessionService session, std::shared_ptr<SecretStore> store, QString space, QString accountId);

private:
    // The FIFO of operations: `co_await turn()` waits until every operation started
    // earlier is done; the returned guard hands over to the next one when destroyed.
    class Turn;
    struct TurnAwaiter;
    TurnAwaiter turn();
    void handOver();

    QCoro::Task<PreKeyUploadResult> publishBatch(const PreKeysApiService &api, quint32 firstId);
    QCoro::Task<> persistIdentity();
    QCoro::Task<> persistState();
    QCoro::Task<QList<PeerDeviceInfo>> resolveDeviceIds(QString peerAccountId, QList<PeerDeviceBundle> bundles);
    QCoro::Task<QList<PeerDeviceInfo>> resolveOwnDeviceIds(QList<PeerDeviceBundle> bundles);
    QCoro::Task<QList<PeerDeviceInfo>> numberDevices(QString mapKey, quint32 firstNumber,
                                                     QList<PeerDeviceBundle> bundles);
    QCoro::Task<> processBundles(QString name, QList<PeerDeviceInfo> devices, QList<PeerDeviceBundle> bundles);
    QCoro::Task<quint32> readNextOneTimePreKeyId();
    void ensureOpen() const;

    E2eSessionService m_session;
    std::shared_ptr<SecretStore> m_store;
    QString m_space;
    QString m_accountId;
    std::shared_ptr<FailureReporter> m_reporter;
    bool m_closed = false;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

} // namespace velto
