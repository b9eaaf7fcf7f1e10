#include "crypto/e2e_session_manager.h"

#include "foundation/json.h"

#include <QCoreApplication>
#include <QDebug>
#include <QScopeGuard>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace velto {

QString e2eIdentityKey(const QString &space)
{
    return QStringLiteral("velto.e2e.identity.") + space + QStringLiteral(".v1");
}
QString e2eRegistrationIdKey(const QString &space)
{
    return QStringLiteral("velto.e2e.regid.") + space + QStringLiteral(".v1");
}
QString e2eStateKey(const QString &space) { return QStringLiteral("velto.e2e.state.") + space + QStringLiteral(".v1"); }
QString e2eNextOneTimePreKeyIdKey(const QString &space)
{
    return QStringLiteral("velto.e2e.opk_next.") + space + QStringLiteral(".v1");
}
QString e2ePeerDeviceMapKey(const QString &space, const QString &peerAccountId)
{
    return QStringLiteral("velto.e2e.devidmap.") + space + QLatin1Char('.') + peerAccountId + QStringLiteral(".v1");
}
QString e2eOwnDeviceMapKey(const QString &space)
{
    return QStringLiteral("velto.e2e.selfdevidmap.") + space + QStringLiteral(".v1");
}

namespace {

constexpr quint32 kSignedPreKeyId = 1;
constexpr quint32 kKemPreKeyId = 1;
constexpr quint32 kFirstPeerDeviceNumber = 1;
constexpr quint32 kFirstOwnDeviceNumber = 2; // this device is 1

QByteArray le32(quint32 value)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(value, out.data());
    return out;
}

// The first 4 bytes, unsigned little-endian; a shorter value fails the operation.
quint32 readLe32(const QByteArray &stored, const char *what)
{
    if (stored.size() < 4)
        throw FormatError(
            QStringLiteral("stored %1 has %2 bytes, expected 4").arg(QLatin1String(what)).arg(stored.size()));
    return qFromLittleEndian<quint32>(stored.constData());
}

// A stored device map; anything that is not a UTF-8 JSON object of device numbers
// counts as an empty map.
Json readDeviceMap(const std::optional<QByteArray> &stored)
{
    if (!stored)
        return Json::object();
    Json map;
    try {
        map = parseJson(*stored);
    } catch (const FormatError &) {
        return Json::object();
    }
    if (!map.is_object())
        return Json::object();
    for (const auto &[id, number] : map.items()) {
        const bool ok = (number.is_number_unsigned() || number.is_number_integer()) && number.get<qint64>() >= 1 &&
                        number.get<qint64>() <= qint64(std::numeric_limits<quint32>::max());
        if (!ok)
            return Json::object();
    }
    return map;
}

} // namespace

// ---- the FIFO of operations -----------------------------------------------------

class E2eSessionManager::Turn {
public:
    explicit Turn(E2eSessionManager *manager) : m_manager(manager) {}
    Turn(Turn &&other) noexcept : m_manager(std::exchange(other.m_manager, nullptr)) {}
    Turn(const Turn &) = delete;
    Turn &operator=(const Turn &) = delete;
    Turn &operator=(Turn &&) = delete;
    ~Turn()
    {
        if (m_manager)
            m_manager->handOver();
    }

private:
    E2eSessionManager *m_manager;
};

struct E2eSessionManager::TurnAwaiter {
    E2eSessionManager *manager;

    bool await_ready() noexcept
    {
        if (manager->m_busy)
            return false;
        manager->m_busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting) { manager->m_waiting.push_back(waiting); }
    Turn await_resume() noexcept { return Turn(manager); }
};

E2eSessionManager::TurnAwaiter E2eSessionManager::turn() { return TurnAwaiter{this}; }

void E2eSessionManager::handOver()
{
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The turn passes straight to the next operation (m_busy stays set), which
    // resumes from the event loop rather than inside the one that just finished.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [next] { next.resume(); }, Qt::QueuedConnection);
    else
        next.resume();
}

QCoro::Task<> E2eSessionManager::drain()
{
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
}

void E2eSessionManager::ensureOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("the end-to-end session manager of space %1 was closed").arg(m_space));
}

// ---- opening and persisting -----------------------------------------------------

E2eSessionManager::E2eSessionManager(E2eSessionService session, std::shared_ptr<SecretStore> store, QString space,
                                     QString accountId)
    : m_session(std::move(session)), m_store(std::move(store)), m_space(std::move(space)),
      m_accountId(std::move(accountId))
{}

QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManager::loadOrCreate(QString accountId, QString space,
                                                                                std::shared_ptr<SecretStore> store)
{
    if (!store)
        throw ArgumentError(QStringLiteral("loadOrCreate needs a secret store"));
    const std::optional<QByteArray> identity = co_await store->read(e2eIdentityKey(space));
    const std::optional<QByteArray> registrationId = co_await store->read(e2eRegistrationIdKey(space));
    const std::optional<QByteArray> state = co_await store->read(e2eStateKey(space));

    if (!identity || !registrationId) {
        // A stored state without its identity is of no use; the next save replaces it.
        E2eSessionService created = co_await E2eSessionService::create(accountId);
        auto manager = std::make_shared<E2eSessionManager>(std::move(created), store, space, accountId);
        co_await manager->persistIdentity();
        co_return manager;
    }
    const quint32 regId = readLe32(*registrationId, "registration id");
    std::optional<E2eSessionService> session;
    if (state)
        session.emplace(co_await E2eSessionService::fromState(*identity, regId, accountId, *state));
    else
        session.emplace(co_await E2eSessionService::fromIdentity(*identity, regId, accountId));
    co_return std::make_shared<E2eSessionManager>(std::move(*session), store, space, accountId);
}

QCoro::Task<> E2eSessionManager::persistIdentity()
{
    QByteArray identity = co_await m_session.exportIdentity();
    // The identity holds the private key: wipe this copy whatever happens below.
    const auto wipe = qScopeGuard([&identity] { identity.fill('\0'); });
    const quint32 regId = co_await m_session.registrationId();
    co_await m_store->write(e2eIdentityKey(m_space), identity);
    co_await m_store->write(e2eRegistrationIdKey(m_space), le32(regId));
}

QCoro::Task<> E2eSessionManager::persistState()
{
    // One write of the whole state, as the session is at this moment.
    const QByteArray state = co_await m_session.exportState();
    co_await m_store->write(e2eStateKey(m_space), state);
}

QCoro::Task<quint32> E2eSessionManager::readNextOneTimePreKeyId()
{
    const auto stored = co_await m_store->read(e2eNextOneTimePreKeyIdKey(m_space));
    co_return stored ? readLe32(*stored, "next one-time prekey id") : 1u;
}

// ---- bundles --------------------------------------------------------------------

QCoro::Task<PreKeyUploadResult> E2eSessionManager::publishBatch(const PreKeysApiService &api, quint32 firstId)
{
    // The next id is stored as 4 bytes; a batch running past it would wrap around
    // onto ids already handed out.
    if (quint64(firstId) + kBundlesPerBatch > std::numeric_limits<quint32>::max())
        throw RangeError(QStringLiteral("one-time prekey ids from %1 run past 2^32-1").arg(firstId));
    QList<QByteArray> blobs;
    blobs.reserve(kBundlesPerBatch);
    for (quint32 i = 0; i < kBundlesPerBatch; ++i) {
        QByteArray blob =
            co_await sessionGeneratePrekeyBundle(m_session.handle(), firstId + i, kSignedPreKeyId, kKemPreKeyId);
        blobs.append(std::move(blob));
    }
    co_await persistState();
    PreKeyUploadResult result = co_await api.uploadBundles(blobs);
    const quint32 next = firstId + kBundlesPerBatch;
    const quint32 stored = co_await readNextOneTimePreKeyId();
    if (stored < next)
        co_await m_store->write(e2eNextOneTimePreKeyIdKey(m_space), le32(next));
    co_return result;
}

QCoro::Task<PreKeyUploadResult> E2eSessionManager::generateAndUploadBundle(std::shared_ptr<const PreKeysApiService> api,
                                                                           quint32 preKeyId)
{
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("generateAndUploadBundle needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    co_return co_await publishBatch(*api, preKeyId);
}

QCoro::Task<> E2eSessionManager::replenishOneTimePreKeysIfLow(std::shared_ptr<const PreKeysApiService> api)
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        ensureOpen();
        if (!api)
            throw ArgumentError(QStringLiteral("replenishOneTimePreKeysIfLow needs a prekeys client"));
        const Turn guard = co_await turn();
        const qint64 count = co_await api->fetchOwnOneTimeCount();
        if (count <= kReplenishThreshold) {
            const quint32 next = co_await readNextOneTimePreKeyId();
            co_await publishBatch(*api, next);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qDebug().noquote() << "[E2eSessionManager] one-time prekey top-up failed:" << errorText(failure);
        if (m_reporter)
            m_reporter->report(failure, {}, QStringLiteral("e2e.opk_replenish"));
    }
}

// ---- device numbering -----------------------------------------------------------

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::numberDevices(QString mapKey, quint32 firstNumber,
                                                                    QList<PeerDeviceBundle> bundles)
{
    Json map = readDeviceMap(co_await m_store->read(mapKey));
    QStringList ids;
    for (const PeerDeviceBundle &b : bundles)
        ids.append(b.deviceId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    bool added = false;
    for (const QString &id : ids) {
        const std::string key = ss(id);
        if (map.contains(key))
            continue;
        quint64 number = firstNumber;
        for (const auto &[_, n] : map.items())
            number = std::max<quint64>(number, n.get<quint64>() + 1);
        if (number > std::numeric_limits<quint32>::max())
            throw RangeError(QStringLiteral("device numbers exhausted"));
        map[key] = number;
        added = true;
    }
    if (added)
        co_await m_store->write(mapKey, dumpJson(map));

    QList<PeerDeviceInfo> devices;
    devices.reserve(bundles.size());
    for (const PeerDeviceBundle &b : bundles)
        devices.append(PeerDeviceInfo{b.deviceId, map.at(ss(b.deviceId)).get<quint32>(), b.identityKey});
    co_return devices;
}

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::resolveDeviceIds(QString peerAccountId,
                                                                       QList<PeerDeviceBundle> bundles)
{
    const QString mapKey = e2ePeerDeviceMapKey(m_space, peerAccountId);
    // A single device is always number 1, whatever the stored map says. When no
    // device of the peer has a number yet, that 1 is recorded: the session now holds
    // this device's identity at number 1, and a second device appearing later must
    // not be numbered 1 in its place (the session refuses another identity there).
    if (bundles.size() == 1) {
        const std::optional<QByteArray> stored = co_await m_store->read(mapKey);
        if (readDeviceMap(stored).empty()) {
            Json map = Json::object();
            map[ss(bundles[0].deviceId)] = kFirstPeerDeviceNumber;
            co_await m_store->write(mapKey, dumpJson(map));
        }
        co_return QList<PeerDeviceInfo>{{bundles[0].deviceId, kFirstPeerDeviceNumber, bundles[0].identityKey}};
    }
    co_return co_await numberDevices(mapKey, kFirstPeerDeviceNumber, std::move(bundles));
}

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::resolveOwnDeviceIds(QList<PeerDeviceBundle> bundles)
{
    co_return co_await numberDevices(e2eOwnDeviceMapKey(m_space), kFirstOwnDeviceNumber, std::move(bundles));
}

QCoro::Task<> E2eSessionManager::processBundles(QString name, QList<PeerDeviceInfo> devices,
                                                QList<PeerDeviceBundle> bundles)
{
    for (qsizetype i = 0; i < bundles.size(); ++i)
        co_await sessionProcessPeerBundle(m_session.handle(), name, devices[i].deviceNumber, bundles[i].bundle);
}

// ---- sessions and messages ------------------------------------------------------

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::establishSessionWithPeer(
    QString peerAccountId, std::shared_ptr<const PreKeysApiService> api)
{
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("establishSessionWithPeer needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    const PeerBundleResponse response = co_await api->fetchPeerBundle(peerAccountId);
    QList<PeerDeviceInfo> devices = co_await resolveDeviceIds(peerAccountId, response.bundles);
    co_await processBundles(peerAccountId, devices, response.bundles);
    co_await persistState();
    co_return devices;
}

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::establishSessionWithOwnDevices(
    QString ownAccountId, std::shared_ptr<const PreKeysApiService> api, QString ownDeviceId)
{
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("establishSessionWithOwnDevices needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    const PeerBundleResponse response = co_await api->fetchPeerBundle(ownAccountId);
    QList<PeerDeviceBundle> others;
    for (const PeerDeviceBundle &b : response.bundles)
        // A session taken over from a desktop link has no device id: then every
        // device of the account is another one.
        if (ownDeviceId.isEmpty() || b.deviceId != ownDeviceId)
            others.append(b);
    if (others.isEmpty())
        co_return QList<PeerDeviceInfo>{};
    QList<PeerDeviceInfo> devices = co_await resolveOwnDeviceIds(others);
    co_await processBundles(ownAccountId, devices, others);
    co_await persistState();
    co_return devices;
}

QCoro::Task<QList<DeviceEncryptedMessage>> E2eSessionManager::encryptToAllDevices(QList<PeerDeviceInfo> devices,
                                                                                  QString accountId,
                                                                                  QByteArray plaintext)
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    QList<DeviceEncryptedMessage> out;
    out.reserve(devices.size());
    for (const PeerDeviceInfo &device : devices) {
        EncryptedMessage message = co_await m_session.encrypt(accountId, device.deviceNumber, plaintext);
        out.append(DeviceEncryptedMessage{device.deviceId, std::move(message)});
    }
    co_await persistState();
    co_return out;
}

QCoro::Task<QByteArray> E2eSessionManager::decryptFromSelf(QByteArray ciphertext, bool isPreKey,
                                                           QString senderAccountId)
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    QByteArray plaintext = co_await m_session.decrypt(senderAccountId, isPreKey, std::move(ciphertext));
    co_await persistState();
    co_return plaintext;
}

} // namespace velto
