/*
 * Keeps the end-to-end messaging state of one space: it opens or creates the device identity from
 * a secret store, publishes one-time prekey batches with signed and KEM prekey rotation, numbers
 * each account's devices and records their identity changes, encrypts to devices and decrypts
 * incoming messages. Messages from identities that are not yet confirmed are held. Every public
 * operation, and every background save retry, first takes a first-in-first-out turn (`turn`,
 * `Turn`, `handOver`), so store writes and session state changes never interleave. The managers
 * come from `loadOrCreate` or `startNewIdentity`. The prekeys client that a bundle or session call
 * remembers in `m_bundles` is what lets `takeInNewIdentity` check an unknown sender later. The
 * session state is written after each change, and a failed write is retried in the background.
 */
#include "crypto/e2e_session_manager.h"

#include "foundation/codec.h"
#include "foundation/json.h"
#include "foundation/task_helper.h"
#include "crypto/key_verify_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace velto {

// Every secret-store key embeds the space and ends in ".v1". For example, space "work" gives
// "velto.e2e.identity.work.v1", so each space's material sits under its own keys.
QString e2eIdentityKey(const QString &space)
{
    return QStringLiteral("velto.e2e.identity.") + space + QStringLiteral(".v1");
}
QString e2eRegistrationIdKey(const QString &space)
{
    return QStringLiteral("velto.e2e.regid.") + space + QStringLiteral(".v1");
}
// The whole serialized session state of the space lives under this one key; `persistState`
// overwrites it in a single write.
QString e2eStateKey(const QString &space) { return QStringLiteral("velto.e2e.state.") + space + QStringLiteral(".v1"); }
// Holds the first one-time prekey id not yet handed out, as 4 little-endian bytes.
QString e2eNextOneTimePreKeyIdKey(const QString &space)
{
    return QStringLiteral("velto.e2e.opk_next.") + space + QStringLiteral(".v1");
}
// Each peer account has its own device map, while `e2eOwnDeviceMapKey` gives a single map per
// space for the account's own other devices.
QString e2ePeerDeviceMapKey(const QString &space, const QString &peerAccountId)
{
    return QStringLiteral("velto.e2e.devidmap.") + space + QLatin1Char('.') + peerAccountId + QStringLiteral(".v1");
}
QString e2eOwnDeviceMapKey(const QString &space)
{
    return QStringLiteral("velto.e2e.selfdevidmap.") + space + QStringLiteral(".v1");
}
// Holds the `PeerRecord` of one account: its identity change history and the changes still waiting
// for confirmation.
QString e2ePeerRecordKey(const QString &space, const QString &accountId)
{
    return QStringLiteral("velto.e2e.peer.") + space + QLatin1Char('.') + accountId + QStringLiteral(".v1");
}
// Holds the JSON list of held messages; `writeHeld` removes the key when the list becomes empty.
QString e2eHeldKey(const QString &space) { return QStringLiteral("velto.e2e.held.") + space + QStringLiteral(".v1"); }
// Holds the signed and KEM prekey rotation history as JSON.
QString e2ePrekeyRotationKey(const QString &space)
{
    return QStringLiteral("velto.e2e.prekeys.") + space + QStringLiteral(".v1");
}
// The timestamp and the label make each copy kept aside distinct. For example, space "life", ms
// 1000 and "state" give "velto.e2e.unreadable.life.1000.state.v1", so a second failed open never
// overwrites the first one's copies.
QString e2eUnreadableKey(const QString &space, qint64 ms, const QString &what)
{
    return QStringLiteral("velto.e2e.unreadable.") + space + QLatin1Char('.') + QString::number(ms) + QLatin1Char('.') +
           what + QStringLiteral(".v1");
}

// Only `Replaced` and `Removed` return early; `NewDevice` breaks out to the final return, so it
// yields "new_device".
QString identityChangeKindText(IdentityChange::Kind kind)
{
    switch (kind) {
    case IdentityChange::Kind::Replaced:
        return QStringLiteral("replaced");
    case IdentityChange::Kind::Removed:
        return QStringLiteral("removed");
    case IdentityChange::Kind::NewDevice:
        break;
    }
    return QStringLiteral("new_device");
}

// The field names written here are the ones `fromJson` requires, so a change to either side must
// be made to both.
Json IdentityChange::toJson() const
{
    Json j = Json::object();
    j["kind"] = ss(identityChangeKindText(kind));
    j["account_id"] = ss(accountId);
    j["device_id"] = ss(deviceId);
    j["device_number"] = deviceNumber;
    j["old_identity_key"] = ss(oldIdentityKey);
    j["new_identity_key"] = ss(newIdentityKey);
    j["confirmed"] = confirmed;
    j["at_ms"] = atMs;
    return j;
}

// Nothing is defaulted: any missing or mistyped field, or an unknown kind text, gives no change at
// all.
std::optional<IdentityChange> IdentityChange::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    // Gives none for a key that is absent or not a string, so every text field is checked the same
    // way.
    auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return qs(it->get<std::string>());
    };
    IdentityChange c;
    const auto kind = text("kind");
    // An absent kind compares unequal to each of the three texts and so ends in the final `return
    // std::nullopt`.
    if (kind == QStringLiteral("new_device"))
        c.kind = Kind::NewDevice;
    else if (kind == QStringLiteral("replaced"))
        c.kind = Kind::Replaced;
    else if (kind == QStringLiteral("removed"))
        c.kind = Kind::Removed;
    else
        return std::nullopt;
    const auto account = text("account_id");
    const auto device = text("device_id");
    const auto oldKey = text("old_identity_key");
    const auto newKey = text("new_identity_key");
    const auto number = json.find("device_number");
    const auto confirmed = json.find("confirmed");
    const auto at = json.find("at_ms");
    // The device number must be an unsigned JSON number that fits 32 bits, so 4294967296 is
    // refused. `at_ms` may be any integer, negative ones included.
    if (!account || !device || !oldKey || !newKey || number == json.end() || !number->is_number_unsigned() ||
        number->get<quint64>() > std::numeric_limits<quint32>::max() || confirmed == json.end() ||
        !confirmed->is_boolean() || at == json.end() || !at->is_number_integer())
        return std::nullopt;
    c.accountId = *account;
    c.deviceId = *device;
    c.oldIdentityKey = *oldKey;
    c.newIdentityKey = *newKey;
    c.deviceNumber = number->get<quint32>();
    c.confirmed = confirmed->get<bool>();
    c.atMs = at->get<qint64>();
    return c;
}

namespace {

// Peer devices are numbered from 1. The account's own other devices start at 2, so a number taken
// from the own map never collides with this device.
constexpr quint32 kFirstPeerDeviceNumber = 1;
constexpr quint32 kFirstOwnDeviceNumber = 2; // this device is 1
// After pruning in `publishBatch`, at most this many rotation entries stay stored.
constexpr int kRotationHistoryKept = 12;

// Encodes the value in little-endian order. For example, 5 becomes the bytes 05 00 00 00, which
// `readLe32` reads back.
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
    // Only the first 4 bytes are read, so a longer stored value is accepted and its extra bytes
    // are ignored.
    return qFromLittleEndian<quint32>(stored.constData());
}

// A stored device map; anything that is not a UTF-8 JSON object of device numbers
// counts as an empty map.
Json readDeviceMap(const std::optional<QByteArray> &stored)
{
    // An absent key gives an empty map, the same as an unreadable one.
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
    // One bad entry empties the whole map, not only that entry. Numbers must be integers from 1 to
    // 2^32-1, which `numberDevices` and `cacheDeviceMap` rely on when they call `get<quint64>` and
    // `get<quint32>`.
    for (const auto &[id, number] : map.items()) {
        const bool ok = (number.is_number_unsigned() || number.is_number_integer()) && number.get<qint64>() >= 1 &&
                        number.get<qint64>() <= qint64(std::numeric_limits<quint32>::max());
        if (!ok)
            return Json::object();
    }
    return map;
}

// Parses a stored JSON value; none when it is not readable.
std::optional<Json> readJson(const std::optional<QByteArray> &stored)
{
    // An absent value and a value that cannot be parsed both give none, so callers treat them
    // alike.
    if (!stored)
        return std::nullopt;
    try {
        return parseJson(*stored);
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// Two base64url texts of the same key (with or without padding).
bool sameKey(const QString &a, const QString &b)
{
    // The comparison is made on the decoded bytes, so padded and unpadded texts of one key match.
    // A text that fails to decode compares unequal, even to itself.
    try {
        return base64UrlDecode(a) == base64UrlDecode(b);
    } catch (const FormatError &) {
        return false;
    }
}

// Any space text other than "work", an empty one included, maps to `Life`.
VeltoSpace spaceOf(const QString &space)
{
    return space == QStringLiteral("work") ? VeltoSpace::Work : VeltoSpace::Life;
}

} // namespace

// The device identity changes of one account, and those waiting for confirmation.
struct E2eSessionManager::PeerRecord {
    // `recordChange` trims this list to `kMaxChangesKept`, dropping from the front.
    QList<IdentityChange> changes;          // oldest first
    // There is at most one pending change per device id, because a newer unconfirmed change for a
    // device replaces the older one.
    QHash<QString, IdentityChange> pending; // by device id: unconfirmed, the device blocked

    // The pending entries come from a QHash, so their order in the stored array follows hash
    // iteration, not the order they arrived in.
    Json toJson() const
    {
        Json list = Json::array();
        for (const IdentityChange &c : changes)
            list.push_back(c.toJson());
        Json waiting = Json::array();
        for (const IdentityChange &c : pending)
            waiting.push_back(c.toJson());
        return Json{{"changes", std::move(list)}, {"pending", std::move(waiting)}};
    }
    // What cannot be read of a stored record is left out.
    static PeerRecord fromJson(const std::optional<Json> &json)
    {
        // An absent or non-object record gives an empty record. Unreadable entries are skipped one
        // by one, and a pending entry marked confirmed is dropped, so `pending` only ever holds
        // unconfirmed changes.
        PeerRecord r;
        if (!json || !json->is_object())
            return r;
        if (const auto it = json->find("changes"); it != json->end() && it->is_array())
            for (const Json &c : *it)
                if (auto change = IdentityChange::fromJson(c))
                    r.changes.append(*change);
        if (const auto it = json->find("pending"); it != json->end() && it->is_array())
            for (const Json &c : *it)
                if (auto change = IdentityChange::fromJson(c); change && !change->confirmed)
                    r.pending.insert(change->deviceId, *change);
        return r;
    }
};

// The signed and KEM prekey ids in use, with when each pair became current.
struct E2eSessionManager::Rotation {
    // The ids default to 1, which matches the fresh history that `readRotation` builds when
    // nothing is stored.
    struct Entry {
        quint32 signedId = 1;
        quint32 kemId = 1;
        qint64 atMs = 0;
    };
    // Never empty once built: `fromJson` refuses an empty history and `readRotation` seeds one
    // entry, which `current()` depends on.
    QList<Entry> history; // oldest first; the last one is current
    // False when the history is the default from `readRotation` rather than one read from the
    // store. `publishBatch` then writes it, and `replenishOneTimePreKeysIfLow` never counts a
    // rotation as due from it.
    bool stored = false;

    const Entry &current() const { return history.last(); }

    Json toJson() const
    {
        Json list = Json::array();
        for (const Entry &e : history)
            list.push_back(Json{{"signed_prekey_id", e.signedId}, {"kem_prekey_id", e.kemId}, {"at_ms", e.atMs}});
        return Json{{"history", std::move(list)}};
    }
    static std::optional<Rotation> fromJson(const std::optional<Json> &json)
    {
        // Unlike `PeerRecord`, a single bad entry rejects the whole history. `readRotation` then
        // starts again from ids 1.
        if (!json || !json->is_object() || !json->contains("history") || !(*json)["history"].is_array())
            return std::nullopt;
        Rotation r;
        for (const Json &e : (*json)["history"]) {
            // Each id must be an unsigned number from 1 to 2^32-1; anything else gives none.
            auto id = [&e](const char *key) -> std::optional<quint32> {
                const auto it = e.find(key);
                if (it == e.end() || !it->is_number_unsigned() || it->get<quint64>() < 1 ||
                    it->get<quint64>() > std::numeric_limits<quint32>::max())
                    return std::nullopt;
                return it->get<quint32>();
            };
            const auto s = id("signed_prekey_id");
            const auto k = id("kem_prekey_id");
            const auto at = e.is_object() ? e.find("at_ms") : e.end();
            if (!s || !k || at == e.end() || !at->is_number_integer())
                return std::nullopt;
            r.history.append(Entry{*s, *k, at->get<qint64>()});
        }
        // An empty stored array counts as unreadable.
        if (r.history.isEmpty())
            return std::nullopt;
        r.stored = true;
        return r;
    }
};

// ---- the FIFO of operations -----------------------------------------------------

class E2eSessionManager::Turn {
public:
    // A move-only token for holding the turn. Its destructor hands the turn on, and a move nulls
    // the source, so each turn is handed over exactly once.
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

    // If the manager is free, the turn is claimed at once without suspending. Otherwise the
    // coroutine suspends and is queued.
    bool await_ready() noexcept
    {
        if (manager->m_busy)
            return false;
        manager->m_busy = true;
        return true;
    }
    // Waiters are kept in arrival order; `m_busy` stays set while any of them waits.
    void await_suspend(std::coroutine_handle<> waiting) { manager->m_waiting.push_back(waiting); }
    // The resumed coroutine owns the turn that `handOver` passed on with `m_busy` still set, and
    // returns it as its guard.
    Turn await_resume() noexcept { return Turn(manager); }
};

E2eSessionManager::TurnAwaiter E2eSessionManager::turn() { return TurnAwaiter{this}; }

// With nobody waiting, the turn is released by clearing `m_busy`.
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
    // Without an application instance there is no event loop to queue on, so the next operation
    // resumes directly, nested inside the caller's finishing step.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [next] { next.resume(); }, Qt::QueuedConnection);
    else
        next.resume();
}

// Because it takes a turn, this waits until every operation queued before it has finished. `self`
// keeps the manager alive while it is suspended. A final save failure is only reported, never
// thrown.
QCoro::Task<> E2eSessionManager::drain()
{
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    // A save that failed earlier gets one more try before the space changes hands.
    if (m_unsaved && m_session) {
        try {
            co_await persistState();
        } catch (...) {
            report(QStringLiteral("e2e.state_save"), std::current_exception());
        }
    }
}

// Checked before a turn is taken. A closed manager gives `StateError`; a manager with no session,
// as `loadOrCreate` returns after an unreadable state, gives `E2eStateUnreadableError`.
void E2eSessionManager::ensureOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("the end-to-end session manager of space %1 was closed").arg(m_space));
    if (!m_session)
        throw E2eStateUnreadableError(
            QStringLiteral("the stored end-to-end state of space %1 cannot be opened; it was kept aside, and a new "
                           "device identity can be started for the space")
                .arg(m_space));
}

// ---- opening and persisting -----------------------------------------------------

E2eSessionManager::E2eSessionManager(std::optional<E2eSessionService> session, std::shared_ptr<SecretStore> store,
                                     QString space, QString accountId)
    : m_session(std::move(session)), m_store(std::move(store)), m_space(std::move(space)),
      m_accountId(std::move(accountId)), m_clock(std::make_shared<SystemClock>())
{}

// A null clock is ignored, so the `SystemClock` set by the constructor stays.
void E2eSessionManager::setClock(std::shared_ptr<Clock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

// The log line is always written; the failure reporter is optional.
void E2eSessionManager::report(const QString &tag, std::exception_ptr error) const
{
    qDebug().noquote() << "[E2eSessionManager]" << tag << errorText(error);
    if (m_reporter)
        m_reporter->report(error, {}, tag);
}

// There are three outcomes. A missing identity or registration id creates a new identity.
// Otherwise the session is opened from the state, or from the identity alone when no state is
// stored. If the state cannot be read or opened, the stored bytes are copied aside and a manager
// without a session is returned. Read errors on the identity and registration id keys are not
// caught and reach the caller.
QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManager::loadOrCreate(
    QString accountId, QString space, std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter,
    std::shared_ptr<Clock> clock)
{
    if (!store)
        throw ArgumentError(QStringLiteral("loadOrCreate needs a secret store"));
    // Captures the parameters by reference; they live in this coroutine's frame for as long as
    // `make` is used.
    auto make = [&](std::optional<E2eSessionService> session) {
        auto manager = std::make_shared<E2eSessionManager>(std::move(session), store, space, accountId);
        manager->setErrorReporter(reporter);
        manager->setClock(clock);
        return manager;
    };
    const std::optional<QByteArray> identity = co_await store->read(e2eIdentityKey(space));
    const std::optional<QByteArray> registrationId = co_await store->read(e2eRegistrationIdKey(space));
    std::optional<QByteArray> state;
    std::exception_ptr failure;
    try {
        state = co_await store->read(e2eStateKey(space));
    } catch (const FormatError &) {
        // The store holds something under the key that it cannot even decode; it
        // stays where it is until a new identity replaces it.
        failure = std::current_exception();
    }

    // A new identity is created here even when the state read failed. Only the identity and
    // registration id are written; the old state stays under its key until the next `persistState`
    // overwrites it.
    if (!identity || !registrationId) {
        // A stored state without its identity is of no use; the next save replaces it.
        E2eSessionService created = co_await E2eSessionService::create(accountId);
        auto manager = make(std::move(created));
        co_await manager->persistIdentity();
        co_return manager;
    }
    // A failed state read skips opening altogether and goes straight to keeping the stored bytes
    // aside.
    if (!failure) {
        try {
            // A registration id shorter than 4 bytes throws `FormatError`, which is caught below
            // like a session error and leads to keeping the material aside.
            const quint32 regId = readLe32(*registrationId, "registration id");
            if (state)
                co_return make(co_await E2eSessionService::fromState(*identity, regId, accountId, *state));
            co_return make(co_await E2eSessionService::fromIdentity(*identity, regId, accountId));
        } catch (const SessionError &) {
            failure = std::current_exception();
        } catch (const FormatError &) {
            failure = std::current_exception();
        }
    }

    // What does not open is kept aside, never deleted: a later version may read it,
    // and support may want it. Messaging of the space waits for the user's choice.
    auto manager = make(std::nullopt);
    // One timestamp is used for all copies, so the copies of one failed open share a key prefix.
    const qint64 now = manager->m_clock->nowMs();
    co_await store->write(e2eUnreadableKey(space, now, QStringLiteral("identity")), *identity);
    co_await store->write(e2eUnreadableKey(space, now, QStringLiteral("regid")), *registrationId);
    if (state)
        co_await store->write(e2eUnreadableKey(space, now, QStringLiteral("state")), *state);
    manager->report(QStringLiteral("e2e.state_unreadable"), failure);
    co_return manager;
}

// Replaces whatever the space had: it writes a new identity, registration id and state, drops the
// held messages and advances the rotation. Copies kept aside by `loadOrCreate` are left in place.
// For example, a current entry of signed id 3 and KEM id 3 gets a new current entry of 4 and 4.
QCoro::Task<std::shared_ptr<E2eSessionManager>> E2eSessionManager::startNewIdentity(
    QString accountId, QString space, std::shared_ptr<SecretStore> store, std::shared_ptr<FailureReporter> reporter,
    std::shared_ptr<Clock> clock)
{
    if (!store)
        throw ArgumentError(QStringLiteral("startNewIdentity needs a secret store"));
    E2eSessionService created = co_await E2eSessionService::create(accountId);
    auto manager = std::make_shared<E2eSessionManager>(std::move(created), store, space, accountId);
    manager->setErrorReporter(std::move(reporter));
    manager->setClock(std::move(clock));
    co_await manager->persistIdentity();
    co_await manager->persistState();
    co_await store->remove(e2eHeldKey(space));
    // New signed and KEM prekey ids: the service and peers may still hold the old
    // identity's under the old ids.
    Rotation rotation = co_await manager->readRotation();
    const Rotation::Entry &last = rotation.current();
    rotation.history.append(Rotation::Entry{last.signedId + 1, last.kemId + 1, manager->m_clock->nowMs()});
    co_await store->write(e2ePrekeyRotationKey(space), dumpJson(rotation.toJson()));
    co_return manager;
}

// The registration id is stored as 4 little-endian bytes, the form `loadOrCreate` reads back with
// `readLe32`.
QCoro::Task<> E2eSessionManager::persistIdentity()
{
    QByteArray identity = co_await m_session->exportIdentity();
    // The identity holds the private key: wipe this copy whatever happens below.
    const auto wipe = qScopeGuard([&identity] { identity.fill('\0'); });
    const quint32 regId = co_await m_session->registrationId();
    co_await m_store->write(e2eIdentityKey(m_space), identity);
    co_await m_store->write(e2eRegistrationIdKey(m_space), le32(regId));
}

// `m_unsaved` is cleared only after the write succeeds; a throwing export or write leaves it as it
// was.
QCoro::Task<> E2eSessionManager::persistState()
{
    // One write of the whole state, as the session is at this moment.
    const QByteArray state = co_await m_session->exportState();
    co_await m_store->write(e2eStateKey(m_space), state);
    m_unsaved = false;
}

// Never throws. A failure sets `m_unsaved`, is reported, and starts a retry chain, but at most one
// chain exists at a time thanks to `m_retryScheduled`.
QCoro::Task<> E2eSessionManager::persistStateOrRetry()
{
    std::exception_ptr failure;
    try {
        co_await persistState();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    m_unsaved = true;
    report(QStringLiteral("e2e.state_save"), failure);
    if (!m_retryScheduled) {
        m_retryScheduled = true;
        detach(retrySave(weak_from_this(), 1000), QStringLiteral("e2e.state_save"));
    }
}

// Holds only a weak pointer, so a pending retry never keeps a manager alive. The delays double and
// are capped: 1000, 2000, 4000, ..., 32000, then 60000 ms.
QCoro::Task<> E2eSessionManager::retrySave(std::weak_ptr<E2eSessionManager> weak, qint64 delayMs)
{
    std::shared_ptr<Clock> clock;
    if (auto self = weak.lock())
        clock = self->m_clock;
    else
        co_return;
    co_await clock->delay(delayMs);
    const auto self = weak.lock();
    // The chain stops if the manager is gone or closed, or if a later operation has already saved
    // the state.
    if (!self || self->m_closed || !self->m_unsaved) {
        if (self)
            self->m_retryScheduled = false;
        co_return;
    }
    // The save waits for its turn like any operation, then checks again, because an operation that
    // ran in the meantime may have saved already.
    const Turn guard = co_await self->turn();
    if (!self->m_unsaved) {
        self->m_retryScheduled = false;
        co_return;
    }
    try {
        co_await self->persistState();
        self->m_retryScheduled = false;
        co_return;
    } catch (...) {
        qDebug().noquote() << "[E2eSessionManager] saving the state failed again:"
                           << errorText(std::current_exception());
    }
    // `m_retryScheduled` stays set while the next attempt is pending, so `persistStateOrRetry`
    // does not start a second chain.
    detach(retrySave(weak, std::min<qint64>(delayMs * 2, 60000)), QStringLiteral("e2e.state_save"));
}

// An absent key means no one-time prekey has been handed out yet, so ids start at 1.
QCoro::Task<quint32> E2eSessionManager::readNextOneTimePreKeyId()
{
    const auto stored = co_await m_store->read(e2eNextOneTimePreKeyIdKey(m_space));
    co_return stored ? readLe32(*stored, "next one-time prekey id") : 1u;
}

// Returns a copy. If nothing readable is stored, it returns a single fresh entry with `stored`
// false; that entry is not written back here.
QCoro::Task<E2eSessionManager::Rotation> E2eSessionManager::readRotation()
{
    std::optional<Rotation> stored =
        Rotation::fromJson(readJson(co_await m_store->read(e2ePrekeyRotationKey(m_space))));
    if (stored)
        co_return Rotation(*stored);
    // Nothing stored (a state from before rotation): ids 1, current from now on.
    Rotation fresh;
    fresh.history.append(Rotation::Entry{1, 1, m_clock->nowMs()});
    co_return fresh;
}

// ---- bundles --------------------------------------------------------------------

QCoro::Task<PreKeyUploadResult> E2eSessionManager::publishBatch(const PreKeysApiService &api, quint32 firstId,
                                                                bool rotate)
{
    // The next id is stored as 4 bytes; a batch running past it would wrap around
    // onto ids already handed out.
    if (quint64(firstId) + kBundlesPerBatch > std::numeric_limits<quint32>::max())
        throw RangeError(QStringLiteral("one-time prekey ids from %1 run past 2^32-1").arg(firstId));
    // Generates `kBundlesPerBatch` bundles with consecutive one-time ids from `firstId`, saves the
    // state, optionally rotates and prunes the signed and KEM prekeys, uploads, and advances the
    // stored next id. The caller must hold the turn.
    Rotation rotation = co_await readRotation();
    // The history is also written when it was never stored, so the first batch fixes when the
    // current ids became current.
    const bool writeRotation = rotate || !rotation.stored;
    if (rotate) {
        const Rotation::Entry &last = rotation.current();
        // Refuses to wrap an id around to 0 instead of advancing it.
        if (last.signedId == std::numeric_limits<quint32>::max() || last.kemId == std::numeric_limits<quint32>::max())
            throw RangeError(QStringLiteral("signed or KEM prekey ids exhausted"));
        rotation.history.append(Rotation::Entry{last.signedId + 1, last.kemId + 1, m_clock->nowMs()});
    }
    // A copy, because pruning below erases history entries and a reference into the list would no
    // longer be valid.
    const Rotation::Entry current = rotation.current();
    QList<QByteArray> blobs;
    blobs.reserve(kBundlesPerBatch);
    for (quint32 i = 0; i < kBundlesPerBatch; ++i) {
        // Every bundle of the batch carries the same current signed and KEM prekey ids.
        QByteArray blob =
            co_await sessionGeneratePrekeyBundle(m_session->handle(), firstId + i, current.signedId, current.kemId);
        blobs.append(std::move(blob));
    }
    // The new keys are saved before anyone can be handed their public halves.
    co_await persistState();
    if (writeRotation) {
        // Keys replaced more than the grace period ago go, except those a session
        // waiting for its peer's answer was made with (the library keeps those).
        const qint64 cutoff = m_clock->nowMs() - kRetiredPrekeyGraceMs;
        // The entry current at the cutoff is the newest that became current before
        // it: everything older goes. Asked at every rotation, so that a key a waiting
        // session kept last time goes once that session is answered.
        std::optional<qsizetype> keepFrom;
        // For example, entries at 0, 100 and 200 ms with a cutoff of 150 give `keepFrom` 1: the
        // entry at 0 is erased and the library is told the oldest ids to keep are those of the
        // entry at 100. If no entry is at or before the cutoff, nothing is retired.
        for (qsizetype i = 0; i < rotation.history.size(); ++i)
            if (rotation.history[i].atMs <= cutoff)
                keepFrom = i;
        if (keepFrom) {
            const Rotation::Entry &oldest = rotation.history[*keepFrom];
            // The library returns how many keys it removed; the state is written again only if it
            // removed any.
            const quint32 removed = co_await m_session->retirePrekeys(oldest.signedId, oldest.kemId);
            rotation.history.erase(rotation.history.begin(), rotation.history.begin() + *keepFrom);
            if (removed > 0)
                co_await persistState();
        }
        // The size cap applies whether or not anything was retired.
        while (rotation.history.size() > kRotationHistoryKept)
            rotation.history.removeFirst();
        co_await m_store->write(e2ePrekeyRotationKey(m_space), dumpJson(rotation.toJson()));
    }
    // The upload happens only after the keys and the rotation are stored. If it throws, the next
    // id is not advanced, so a later batch starts again at the same `firstId`.
    PreKeyUploadResult result = co_await api.uploadBundles(blobs);
    const quint32 next = co_await readNextOneTimePreKeyId();
    // The stored next id only moves forward. For example, with `firstId` 101 and a batch of 100, a
    // stored 50 becomes 201, while a stored 300 stays.
    if (next < firstId + kBundlesPerBatch)
        co_await m_store->write(e2eNextOneTimePreKeyIdKey(m_space), le32(firstId + kBundlesPerBatch));
    co_return result;
}

// The caller chooses the first one-time id and no rotation is done. The client is kept in
// `m_bundles` for later sender checks.
QCoro::Task<PreKeyUploadResult> E2eSessionManager::generateAndUploadBundle(std::shared_ptr<const PreKeysApiService> api,
                                                                           quint32 preKeyId)
{
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("generateAndUploadBundle needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    m_bundles = api;
    co_return co_await publishBatch(*api, preKeyId, false);
}

// Never throws: every failure, including a closed manager or a missing client, is logged and
// reported. A batch is published when the service reports at most `kReplenishThreshold` one-time
// keys or when a rotation is due; in the second case the batch also rotates.
QCoro::Task<> E2eSessionManager::replenishOneTimePreKeysIfLow(std::shared_ptr<const PreKeysApiService> api)
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        ensureOpen();
        if (!api)
            throw ArgumentError(QStringLiteral("replenishOneTimePreKeysIfLow needs a prekeys client"));
        const Turn guard = co_await turn();
        m_bundles = api;
        const qint64 count = co_await api->fetchOwnOneTimeCount();
        const Rotation rotation = co_await readRotation();
        // A rotation is due only if the history was read from the store and at least
        // `kPrekeyRotationMs` have passed since the current entry, for example when now is T +
        // `kPrekeyRotationMs` for an entry at T.
        const bool due = rotation.stored && m_clock->nowMs() - rotation.current().atMs >= kPrekeyRotationMs;
        if (count <= kReplenishThreshold || due) {
            const quint32 next = co_await readNextOneTimePreKeyId();
            co_await publishBatch(*api, next, due);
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

// ---- device numbering and identity changes ----------------------------------------

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::numberDevices(QString mapKey, quint32 firstNumber,
                                                                    QList<PeerDeviceBundle> bundles)
{
    // A device keeps the number it was given, also when it is the only one left: the
    // session holds its identity under that number, and a peer that drops its first
    // device must stay reachable on the others.
    Json map = readDeviceMap(co_await m_store->read(mapKey));
    // Sorted and deduplicated, so a device id repeated among the bundles gets one number.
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
        // A new number is the larger of `firstNumber` and one past the highest number in the map,
        // so numbers are never reused. For example, the map {a:1, b:3} with `firstNumber` 1 gives
        // a new device 4.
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
    // The cache is refreshed even when nothing was added; `deviceIdOf` and `receiveLocked` read
    // it.
    cacheDeviceMap(mapKey, map);

    QList<PeerDeviceInfo> devices;
    devices.reserve(bundles.size());
    // `map.at` finds every id because each was added above. The result has one entry per bundle,
    // in the bundles' order, duplicates included.
    for (const PeerDeviceBundle &b : bundles)
        devices.append(PeerDeviceInfo{b.deviceId, map.at(ss(b.deviceId)).get<quint32>(), b.identityKey});
    co_return devices;
}

// Inverts the map to number → device id. If two ids shared a number, the later one iterated would
// win.
void E2eSessionManager::cacheDeviceMap(const QString &mapKey, const Json &map)
{
    QHash<quint32, QString> ids;
    for (const auto &[id, n] : map.items())
        ids.insert(n.get<quint32>(), qs(id));
    m_deviceIds.insert(mapKey, ids);
}

// Returns an empty string for an unknown number or a failed read. A failed read is not cached, so
// the next call tries the store again.
QCoro::Task<QString> E2eSessionManager::deviceIdOf(QString mapKey, quint32 number)
{
    if (!m_deviceIds.contains(mapKey)) {
        // Only a name for the caller: a failing read does not fail the message.
        std::optional<QByteArray> stored;
        try {
            stored = co_await m_store->read(mapKey);
        } catch (...) {
            co_return QString();
        }
        cacheDeviceMap(mapKey, readDeviceMap(stored));
    }
    co_return m_deviceIds.value(mapKey).value(number);
}

// With no confirmer set, every identity counts as confirmed. The confirmer is copied so that one
// replaced during the await does not affect this call.
QCoro::Task<bool> E2eSessionManager::confirmIdentity(QString accountId, PeerDeviceBundle bundle)
{
    if (!m_confirmer)
        co_return true;
    const IdentityConfirmer confirmer = m_confirmer;
    co_return co_await confirmer(std::move(accountId), std::move(bundle));
}

// Records are cached for the manager's lifetime. Each sits behind a shared pointer, so the
// returned pointer stays valid when the hash grows.
QCoro::Task<E2eSessionManager::PeerRecord *> E2eSessionManager::peerRecord(QString accountId)
{
    if (const auto it = m_peerRecords.constFind(accountId); it != m_peerRecords.constEnd())
        co_return it->get();
    auto record = std::make_shared<PeerRecord>(
        PeerRecord::fromJson(readJson(co_await m_store->read(e2ePeerRecordKey(m_space, accountId)))));
    m_peerRecords.insert(accountId, record);
    co_return record.get();
}

// Writes the cached record, reading it from the store first if it is not cached yet.
QCoro::Task<> E2eSessionManager::savePeerRecord(QString accountId)
{
    const PeerRecord *record = co_await peerRecord(accountId);
    co_await m_store->write(e2ePeerRecordKey(m_space, accountId), dumpJson(record->toJson()));
}

// An unconfirmed change becomes the device's pending entry, and a confirmed one clears it. Either
// way it is appended to the capped history and saved. For another account, that account's
// verification is marked as changed, and then the observer is told.
QCoro::Task<> E2eSessionManager::recordChange(IdentityChange change)
{
    PeerRecord *record = co_await peerRecord(change.accountId);
    if (!change.confirmed) {
        // The same unconfirmed change seen again is not a new change.
        const auto it = record->pending.constFind(change.deviceId);
        // A repeated unconfirmed change with the same old and new keys is ignored. One with a
        // different key replaces the pending entry and is recorded again.
        if (it != record->pending.constEnd() && it->newIdentityKey == change.newIdentityKey &&
            it->oldIdentityKey == change.oldIdentityKey)
            co_return;
        record->pending.insert(change.deviceId, change);
    } else {
        record->pending.remove(change.deviceId);
    }
    record->changes.append(change);
    while (record->changes.size() > kMaxChangesKept)
        record->changes.removeFirst();
    co_await savePeerRecord(change.accountId);
    qDebug().noquote() << "[E2eSessionManager] device identity" << identityChangeKindText(change.kind)
                       << (change.confirmed ? "(confirmed)" : "(waiting for confirmation)") << "account"
                       << change.accountId << "device" << change.deviceId;
    // A verified peer is verified no more: the user sees the change and may verify again.
    if (change.accountId != m_accountId) {
        KeyVerifyStore verifications(m_store);
        // The change time is passed as an ISO UTC text with milliseconds.
        const QString at = QDateTime::fromMSecsSinceEpoch(change.atMs, Qt::UTC).toString(Qt::ISODateWithMs);
        co_await verifications.markChanged(spaceOf(m_space), change.accountId, at);
    }
    if (m_changeObserver)
        m_changeObserver(change);
}

// Each bundle is compared with the identity the session holds at that device's number. A match
// starts a new session. A new or different identity goes to the confirmer: if it is not confirmed,
// it is recorded as pending and left out of the result; if it is confirmed, it is set up and
// recorded unless this is a first contact. Devices missing from a non-empty answer are then
// archived.
QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::setUpDevices(QString accountId, QString mapKey,
                                                                   quint32 firstNumber, QList<PeerDeviceBundle> bundles)
{
    const QList<PeerDeviceInfo> numbered = co_await numberDevices(mapKey, firstNumber, bundles);
    QHash<quint32, QByteArray> known; // device number -> identity the session holds
    const QList<NativePeerDevice> natives = co_await m_session->peerDevices(accountId);
    for (const NativePeerDevice &d : natives)
        if (!d.unnumbered && !d.identity.isEmpty())
            known.insert(d.device, d.identity);
    // The account counts as known when the session holds a numbered identity for any of its
    // devices; this tells a first contact from a new device.
    const bool knownAccount = !known.isEmpty();
    const qint64 now = m_clock->nowMs();
    PeerRecord *record = co_await peerRecord(accountId);
    bool recordChanged = false;

    QList<PeerDeviceInfo> out;
    QSet<quint32> present;
    for (qsizetype i = 0; i < bundles.size(); ++i) {
        // `numberDevices` returns one entry per bundle in the same order, so index i refers to the
        // same device in both lists.
        const PeerDeviceInfo &device = numbered[i];
        const PeerDeviceBundle &bundle = bundles[i];
        present.insert(device.deviceNumber);
        const QByteArray current = known.value(device.deviceNumber);
        const QString currentKey = current.isEmpty() ? QString() : base64UrlNoPad(current);
        // `sameKey` is used because the bundle's key may carry padding while `base64UrlNoPad`
        // never does.
        if (!current.isEmpty() && sameKey(currentKey, bundle.identityKey)) {
            // The device as we know it: a new session from its bundle.
            co_await sessionProcessPeerBundle(m_session->handle(), accountId, device.deviceNumber, bundle.bundle);
            // A device seen again with its known identity clears any pending change for it, so it
            // is no longer blocked.
            if (record->pending.remove(device.deviceId) > 0)
                recordChanged = true;
            out.append(device);
            continue;
        }
        const IdentityChange::Kind kind =
            current.isEmpty() ? IdentityChange::Kind::NewDevice : IdentityChange::Kind::Replaced;
        IdentityChange change{kind,       accountId,          device.deviceId, device.deviceNumber,
                              currentKey, bundle.identityKey, false,           now};
        if (!co_await confirmIdentity(accountId, bundle)) {
            // Not taken, not refused: surfaced, and the device waits.
            co_await recordChange(change);
            continue;
        }
        // A device new to the session gets a fresh session from its bundle; a replaced identity
        // goes through `replacePeerDevice` at the same number.
        if (current.isEmpty())
            co_await sessionProcessPeerBundle(m_session->handle(), accountId, device.deviceNumber, bundle.bundle);
        else
            co_await m_session->replacePeerDevice(accountId, device.deviceNumber, bundle.bundle);
        change.confirmed = true;
        // A first contact is no change; a device new to a known account is.
        if (knownAccount || record->pending.contains(device.deviceId))
            co_await recordChange(change);
        out.append(device);
    }

    // Devices the account no longer has: archived, so that nothing more goes to them.
    // An empty answer says nothing about the devices and removes none.
    if (!bundles.isEmpty()) {
        const Json map = readDeviceMap(co_await m_store->read(mapKey));
        for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
            if (present.contains(it.key()))
                continue;
            QString deviceId;
            // The device id is found by looking up the number in the map; it is empty if no map
            // entry has that number.
            for (const auto &[id, n] : map.items())
                if (n.get<quint64>() == it.key())
                    deviceId = qs(id);
            // Passing an empty bundle archives the device in the session.
            co_await m_session->replacePeerDevice(accountId, it.key(), QByteArray());
            IdentityChange removed{IdentityChange::Kind::Removed, accountId, deviceId, it.key(),
                                   base64UrlNoPad(it.value()),    QString(), true,     now};
            co_await recordChange(std::move(removed));
        }
    }
    // Only removals of pending entries need saving here; `recordChange` saves its own changes.
    if (recordChanged)
        co_await savePeerRecord(accountId);
    co_return out;
}

// ---- sessions and messages ------------------------------------------------------

QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::establishSessionWithPeer(
    QString peerAccountId, std::shared_ptr<const PreKeysApiService> api)
{
    // Fetches the peer's bundles, sets up its devices and saves the state once. The result lists
    // only the devices that were set up; unconfirmed ones are left out.
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("establishSessionWithPeer needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    m_bundles = api;
    const PeerBundleResponse response = co_await api->fetchPeerBundle(peerAccountId);
    QList<PeerDeviceInfo> devices = co_await setUpDevices(peerAccountId, e2ePeerDeviceMapKey(m_space, peerAccountId),
                                                          kFirstPeerDeviceNumber, response.bundles);
    co_await persistState();
    co_return devices;
}

// Remembers this device's id for `takeInNewIdentity`, leaves this device out, and numbers the rest
// from 2. When no other device is listed, it returns at once without touching the session, so no
// own device is archived.
QCoro::Task<QList<PeerDeviceInfo>> E2eSessionManager::establishSessionWithOwnDevices(
    QString ownAccountId, std::shared_ptr<const PreKeysApiService> api, QString ownDeviceId)
{
    ensureOpen();
    if (!api)
        throw ArgumentError(QStringLiteral("establishSessionWithOwnDevices needs a prekeys client"));
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    m_bundles = api;
    m_ownDeviceId = ownDeviceId;
    const PeerBundleResponse response = co_await api->fetchPeerBundle(ownAccountId);
    QList<PeerDeviceBundle> others;
    for (const PeerDeviceBundle &b : response.bundles)
        // A session taken over from a desktop link has no device id: then every
        // device of the account is another one.
        if (ownDeviceId.isEmpty() || b.deviceId != ownDeviceId)
            others.append(b);
    if (others.isEmpty())
        co_return QList<PeerDeviceInfo>{};
    QList<PeerDeviceInfo> devices =
        co_await setUpDevices(ownAccountId, e2eOwnDeviceMapKey(m_space), kFirstOwnDeviceNumber, others);
    co_await persistState();
    co_return devices;
}

// Every device is checked before anything is encrypted, so either all devices get a ciphertext or
// `StaleDeviceError` lists the device ids that failed the check.
QCoro::Task<QList<DeviceEncryptedMessage>> E2eSessionManager::encryptToAllDevices(QList<PeerDeviceInfo> devices,
                                                                                  QString accountId,
                                                                                  QByteArray plaintext)
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();

    // Nothing goes to an identity the session no longer holds for the device, nor to
    // one whose change waits for confirmation.
    QHash<quint32, QByteArray> held;
    const QList<NativePeerDevice> natives = co_await m_session->peerDevices(accountId);
    for (const NativePeerDevice &d : natives)
        if (d.hasSession && !d.identity.isEmpty())
            held.insert(d.device, d.identity);
    const PeerRecord *record = co_await peerRecord(accountId);
    QSet<quint32> blocked;
    for (const IdentityChange &c : record->pending)
        blocked.insert(c.deviceNumber);
    QStringList stale;
    for (const PeerDeviceInfo &device : devices) {
        const auto it = held.constFind(device.deviceNumber);
        // A device fails when the session has no session at its number, or when the caller gave an
        // identity key that differs from the one held. An empty key skips the key comparison.
        const bool mismatch = it == held.constEnd() ||
                              (!device.identityKey.isEmpty() && !sameKey(device.identityKey, base64UrlNoPad(*it)));
        // A device is blocked if a pending change matches either its number or its device id.
        if (mismatch || blocked.contains(device.deviceNumber) || record->pending.contains(device.deviceId))
            stale.append(device.deviceId);
    }
    if (!stale.isEmpty())
        throw StaleDeviceError(QStringLiteral("not encrypting to devices whose identity is not the one set up, or "
                                              "whose change waits for confirmation: %1")
                                   .arg(stale.join(QStringLiteral(", "))),
                               stale);

    QList<DeviceEncryptedMessage> out;
    out.reserve(devices.size());
    for (const PeerDeviceInfo &device : devices) {
        // One ciphertext per device, all of the same plaintext.
        EncryptedMessage message = co_await m_session->encrypt(accountId, device.deviceNumber, plaintext);
        out.append(DeviceEncryptedMessage{device.deviceId, std::move(message)});
    }
    // The ciphertexts leave only once the state that made them is saved: a state
    // rolled back after a crash would encrypt again under the same message keys.
    co_await persistState();
    co_return out;
}

// A bounded cache of `kConsumedKept` entries, evicted oldest first, with the plaintext of an
// evicted message wiped. A key already present keeps its first entry.
void E2eSessionManager::rememberConsumed(size_t key, const QByteArray &ciphertext, const ReceivedMessage &message)
{
    if (m_consumed.contains(key))
        return;
    m_consumed.insert(key, Consumed{ciphertext, message});
    m_consumedOrder.push_back(key);
    while (m_consumedOrder.size() > size_t(kConsumedKept)) {
        auto old = m_consumed.find(m_consumedOrder.front());
        if (old != m_consumed.end()) {
            old->message.plaintext.fill('\0');
            m_consumed.erase(old);
        }
        m_consumedOrder.pop_front();
    }
}

// The own account maps to the single own-device map and any other account to its own map; each key
// text is built once and then cached.
const QString &E2eSessionManager::mapKeyOf(const QString &accountId)
{
    auto it = m_mapKeyOf.find(accountId);
    if (it == m_mapKeyOf.end())
        it = m_mapKeyOf.insert(accountId, accountId == m_accountId ? e2eOwnDeviceMapKey(m_space)
                                                                   : e2ePeerDeviceMapKey(m_space, accountId));
    return *it;
}

// Takes the turn and then decrypts. A message from an unconfirmed identity is held in the store,
// not only returned with a held status.
QCoro::Task<ReceivedMessage> E2eSessionManager::receive(QByteArray ciphertext, bool isPreKey, QString claimedSender)
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    co_return co_await receiveLocked(std::move(ciphertext), isPreKey, std::move(claimedSender), true);
}

// Without `keep`, this is a plain `receive`. With it, a single-attempt `decryptRun` is used, so
// `keep` gets the plaintext before the deferred state save. A held result throws
// `HeldMessageError` rather than returning an empty plaintext.
QCoro::Task<QByteArray> E2eSessionManager::decryptFromSelf(QByteArray ciphertext, bool isPreKey,
                                                           QString senderAccountId, KeepPlaintext keep)
{
    ReceivedMessage message;
    if (!keep) {
        message = co_await receive(std::move(ciphertext), isPreKey, std::move(senderAccountId));
    } else {
        QList<DecryptAttempt> one;
        one.append(DecryptAttempt{std::move(ciphertext), isPreKey, {senderAccountId}});
        // `keep` is called only for a delivered message.
        KeepDecrypted keepAll = [keep](const QList<DecryptOutcome> &outcomes) -> QCoro::Task<> {
            if (!outcomes.isEmpty() && outcomes.first().message &&
                outcomes.first().message->status == ReceivedMessage::Status::Delivered)
                co_await keep(outcomes.first().message->plaintext);
        };
        const QList<DecryptOutcome> outcomes = co_await decryptRun(std::move(one), std::move(keepAll));
        // No message at all: the captured exception is rethrown if there is one, otherwise a
        // `StateError` carries the recorded error text.
        if (!outcomes.first().message) {
            if (outcomes.first().failure)
                std::rethrow_exception(outcomes.first().failure);
            throw StateError(outcomes.first().error);
        }
        message = *outcomes.first().message;
    }
    if (message.status == ReceivedMessage::Status::HeldFromNewDevice)
        throw HeldMessageError(QStringLiteral("a message claiming to be from %1 comes from a device identity its "
                                              "current bundles do not show; it is held")
                                   .arg(message.senderAccountId));
    co_return QByteArray(message.plaintext);
}

// Each attempt tries its candidate senders in order until one delivers. A held result is kept if
// none delivers, and exceptions are recorded per outcome, not thrown. The state saves of the whole
// run are collected into one, made after the `keep` callback.
QCoro::Task<QList<E2eSessionManager::DecryptOutcome>> E2eSessionManager::decryptRun(QList<DecryptAttempt> attempts,
                                                                                    KeepDecrypted keep)
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    QList<DecryptOutcome> outcomes;
    outcomes.reserve(attempts.size());
    // While set, `receiveLocked` only marks that a save is owed instead of saving each message.
    m_deferSave = true;
    m_saveDeferred = false;
    for (DecryptAttempt &attempt : attempts) {
        DecryptOutcome outcome;
        std::optional<ReceivedMessage> held;
        for (const QString &sender : std::as_const(attempt.senders)) {
            try {
                ReceivedMessage message = co_await receiveLocked(attempt.ciphertext, attempt.isPreKey, sender, false);
                if (message.status == ReceivedMessage::Status::Delivered) {
                    outcome.message = std::move(message);
                    outcome.error.clear();
                    break;
                }
                // The first held result is the one kept when later senders are tried.
                if (!held)
                    held = std::move(message);
                outcome.error = QStringLiteral("held: from a device identity the sender's bundles do not show");
            } catch (...) {
                outcome.failure = std::current_exception();
                // The exception's text replaces the error only when there is no error yet or
                // nothing is held. For example, if sender A is held and sender B throws, the error
                // stays the held text while `failure` records B's exception.
                if (outcome.error.isEmpty() || !held)
                    outcome.error = errorText(outcome.failure);
            }
        }
        // An outcome can then carry both the held message and a failure from another sender.
        if (!outcome.message && held) {
            // As `receive` would: kept until the claimed account's bundles show the identity.
            HeldMessage message{held->senderAccountId, held->senderIdentityKey, attempt.ciphertext, m_clock->nowMs()};
            try {
                co_await hold(std::move(message));
            } catch (...) {
                report(QStringLiteral("e2e.hold"), std::current_exception());
            }
            outcome.message = std::move(held);
        }
        outcomes.append(std::move(outcome));
    }
    // Cleared before the callback, so any save after this point goes through the ordinary path.
    m_deferSave = false;
    if (keep) {
        try {
            co_await keep(outcomes);
        } catch (...) {
            report(QStringLiteral("e2e.history_keep"), std::current_exception());
        }
    }
    if (m_saveDeferred) {
        m_saveDeferred = false;
        // The single save owed by the run happens after `keep` has run.
        co_await persistStateOrRetry();
    }
    co_return outcomes;
}

QCoro::Task<ReceivedMessage> E2eSessionManager::receiveLocked(QByteArray ciphertext, bool isPreKey,
                                                              QString claimedSender, bool holdWhenUnconfirmed)
{
    // The session consumed this one already in this run: the same message again
    // (a caller retrying after its own failure), not a duplicate to refuse. Found
    // by a hash of the ciphertext's end (its authentication tag) and its length,
    // then compared whole: hashing every message whole would cost more than the
    // rest of the check.
    const size_t key =
        qHashMulti(0, ciphertext.size(), QByteArrayView(ciphertext).last(std::min<qsizetype>(32, ciphertext.size())));
    // A hit requires the same whole ciphertext and the same claimed sender, so two messages that
    // share a hash key are never confused.
    if (const auto it = m_consumed.constFind(key);
        it != m_consumed.constEnd() && it->ciphertext == ciphertext && it->message.senderAccountId == claimedSender)
        co_return ReceivedMessage(it->message);

    // `known` means the sender's identity is one the session already holds for the claimed
    // account.
    ProvenDecrypt proven = co_await m_session->decryptProven(claimedSender, isPreKey, ciphertext);
    if (proven.known) {
        ReceivedMessage message;
        message.plaintext = std::move(proven.plaintext);
        message.senderAccountId = claimedSender;
        // The encoded key of the last sender identity is reused, so consecutive messages from one
        // device skip the base64 encoding.
        if (proven.senderIdentity != m_lastIdentity) {
            m_lastIdentity = proven.senderIdentity;
            m_lastIdentityKey = base64UrlNoPad(proven.senderIdentity);
        }
        message.senderIdentityKey = m_lastIdentityKey;
        message.senderDeviceNumber = proven.senderDevice;
        // The device id comes from the cache when the map was loaded, and otherwise from a store
        // read that gives an empty id on failure.
        const QString &mapKey = mapKeyOf(claimedSender);
        if (const auto cached = m_deviceIds.constFind(mapKey); cached != m_deviceIds.constEnd())
            message.senderDeviceId = cached->value(proven.senderDevice);
        else
            message.senderDeviceId = co_await deviceIdOf(mapKey, proven.senderDevice);
        rememberConsumed(key, ciphertext, message);
        // Inside a `decryptRun` the save is owed to the end of the run; otherwise it is made now,
        // retrying in the background on failure.
        if (m_deferSave)
            m_saveDeferred = true;
        else
            co_await persistStateOrRetry();
        co_return message;
    }

    // An unknown identity is checked against the claimed sender's bundles. A `SessionError` means
    // the message itself is bad and is rethrown; any other failure leaves `taken` empty, so the
    // message is held.
    std::optional<ReceivedMessage> taken;
    try {
        taken = co_await takeInNewIdentity(ciphertext, isPreKey, claimedSender, proven.senderIdentity);
    } catch (const SessionError &) {
        throw;
    } catch (...) {
        // The check could not be made (the service or the log unreachable): the
        // message waits rather than being lost or delivered unchecked.
        report(QStringLiteral("e2e.sender_check"), std::current_exception());
    }
    if (taken) {
        rememberConsumed(key, ciphertext, *taken);
        if (m_deferSave)
            m_saveDeferred = true;
        else
            co_await persistStateOrRetry();
        co_return ReceivedMessage(*taken);
    }
    ReceivedMessage held;
    held.status = ReceivedMessage::Status::HeldFromNewDevice;
    held.senderAccountId = claimedSender;
    held.senderIdentityKey = base64UrlNoPad(proven.senderIdentity);
    // `receive` passes true. `decryptRun` and `releaseHeld` pass false and handle holding
    // themselves.
    if (holdWhenUnconfirmed) {
        // A named value: a braced temporary in a co_await argument is not safe with GCC 12.
        HeldMessage message{claimedSender, held.senderIdentityKey, ciphertext, m_clock->nowMs()};
        co_await hold(std::move(message));
    }
    co_return held;
}

// Returns none when no prekeys client has been remembered yet, when no bundle of the claimed
// sender shows the identity, or when the confirmer declines; a decline is recorded as a pending
// change. This device's own bundle never counts as a match.
QCoro::Task<std::optional<ReceivedMessage>> E2eSessionManager::takeInNewIdentity(QByteArray ciphertext, bool isPreKey,
                                                                                 QString claimedSender,
                                                                                 QByteArray identity)
{
    if (!m_bundles)
        co_return std::nullopt;
    const auto api = m_bundles;
    const PeerBundleResponse response = co_await api->fetchPeerBundle(claimedSender);
    const QString identityKey = base64UrlNoPad(identity);
    const bool own = claimedSender == m_accountId;
    std::optional<PeerDeviceBundle> bundle;
    for (const PeerDeviceBundle &b : response.bundles)
        if (sameKey(b.identityKey, identityKey) && !(own && !m_ownDeviceId.isEmpty() && b.deviceId == m_ownDeviceId))
            bundle = b;
    if (!bundle)
        co_return std::nullopt;
    const bool confirmed = co_await confirmIdentity(claimedSender, *bundle);

    const QString mapKey = own ? e2eOwnDeviceMapKey(m_space) : e2ePeerDeviceMapKey(m_space, claimedSender);
    QList<PeerDeviceBundle> one;
    one.append(*bundle);
    const quint32 firstNumber = own ? kFirstOwnDeviceNumber : kFirstPeerDeviceNumber;
    // The device gets a number in the map even when it is not confirmed, so a later confirmation
    // reuses that number.
    const QList<PeerDeviceInfo> numbered = co_await numberDevices(mapKey, firstNumber, one);
    const quint32 number = numbered.first().deviceNumber;
    QByteArray current;
    bool knownAccount = false;
    const QList<NativePeerDevice> natives = co_await m_session->peerDevices(claimedSender);
    for (const NativePeerDevice &d : natives) {
        if (d.unnumbered || d.identity.isEmpty())
            continue;
        // Any numbered identity the session holds makes this a known account, the same test
        // `setUpDevices` uses.
        knownAccount = true;
        if (d.device == number)
            current = d.identity;
    }
    IdentityChange change{current.isEmpty() ? IdentityChange::Kind::NewDevice : IdentityChange::Kind::Replaced,
                          claimedSender,
                          bundle->deviceId,
                          number,
                          current.isEmpty() ? QString() : base64UrlNoPad(current),
                          identityKey,
                          confirmed,
                          m_clock->nowMs()};
    if (!confirmed) {
        co_await recordChange(change);
        co_return std::nullopt;
    }
    // An identity being replaced is archived first; the explicit number in the next call lets the
    // session take the new identity in at that number.
    if (!current.isEmpty())
        co_await m_session->replacePeerDevice(claimedSender, number, QByteArray());
    ProvenDecrypt proven = co_await m_session->decryptProven(claimedSender, isPreKey, ciphertext, number);
    // Throws `StateError` if the session still does not recognise the confirmed sender.
    if (!proven.known)
        throw StateError(QStringLiteral("the session did not take the confirmed device in"));
    ReceivedMessage message;
    message.plaintext = std::move(proven.plaintext);
    message.senderAccountId = claimedSender;
    message.senderIdentityKey = identityKey;
    message.senderDeviceNumber = proven.senderDevice;
    message.senderDeviceId = bundle->deviceId;
    // The session has consumed the message: from here on nothing may lose it.
    try {
        const PeerRecord *record = co_await peerRecord(claimedSender);
        // The same first-contact rule as in `setUpDevices`: only a known account, or a device with
        // a pending change, gets the change recorded and attached to the message.
        if (knownAccount || record->pending.contains(bundle->deviceId)) {
            message.change = change;
            co_await recordChange(change);
        }
    } catch (...) {
        report(QStringLiteral("e2e.identity_change"), std::current_exception());
    }
    co_return message;
}

// ---- held messages -----------------------------------------------------------------

QCoro::Task<QList<HeldMessage>> E2eSessionManager::readHeld()
{
    // After the first read, the cached list is returned.
    if (m_held)
        co_return QList<HeldMessage>(*m_held); // a copy: the promise would move from the member
    QList<HeldMessage> held;
    const std::optional<Json> stored = readJson(co_await m_store->read(e2eHeldKey(m_space)));
    if (stored && stored->is_array()) {
        for (const Json &h : *stored) {
            if (!h.is_object())
                continue;
            try {
                // A missing `received_ms` reads as 0; an entry missing any required field or
                // holding bad base64 is dropped.
                const JsonReader r(h, "HeldMessage");
                held.append(HeldMessage{r.reqString("claimed_sender"), r.reqString("identity_key"),
                                        base64UrlDecode(r.reqString("ciphertext")),
                                        r.optNumberAsInt("received_ms").value_or(0)});
            } catch (const FormatError &) {
                // an unreadable entry is dropped
            }
        }
    }
    m_held = held;
    co_return held;
}

// The cache is updated before the store write, so the in-memory list stays current even if the
// write throws. An empty list removes the key.
QCoro::Task<> E2eSessionManager::writeHeld(QList<HeldMessage> held)
{
    m_held = held;
    Json list = Json::array();
    for (const HeldMessage &h : held)
        list.push_back(Json{{"claimed_sender", ss(h.claimedSender)},
                            {"identity_key", ss(h.identityKey)},
                            {"ciphertext", ss(base64UrlNoPad(h.ciphertext))},
                            {"received_ms", h.receivedMs}});
    if (held.isEmpty())
        co_await m_store->remove(e2eHeldKey(m_space));
    else
        co_await m_store->write(e2eHeldKey(m_space), dumpJson(list));
}

// A ciphertext that is already held is ignored. The list is capped at `kMaxHeldMessages`, and a
// write failure is only reported.
QCoro::Task<> E2eSessionManager::hold(HeldMessage message)
{
    QList<HeldMessage> held = co_await readHeld();
    for (const HeldMessage &h : held)
        if (h.ciphertext == message.ciphertext)
            co_return;
    held.append(std::move(message));
    // A flood of strangers cannot grow what is kept: the oldest goes.
    while (held.size() > kMaxHeldMessages)
        held.removeFirst();
    try {
        co_await writeHeld(held);
    } catch (...) {
        m_held = held; // kept for this run at least
        report(QStringLiteral("e2e.held_save"), std::current_exception());
    }
}

// Returns a copy of the held list, taken under the turn.
QCoro::Task<QList<HeldMessage>> E2eSessionManager::heldMessages()
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    co_return co_await readHeld();
}

// Tries each held message again. Delivered ones are returned, ones still held stay, and a
// `SessionError` drops the message; any other failure keeps it. The list is written only when it
// shrank.
QCoro::Task<QList<ReceivedMessage>> E2eSessionManager::releaseHeld()
{
    ensureOpen();
    const auto self = shared_from_this();
    const Turn guard = co_await turn();
    const QList<HeldMessage> held = co_await readHeld();
    QList<HeldMessage> remaining;
    QList<ReceivedMessage> delivered;
    for (const HeldMessage &h : held) {
        try {
            // Held entries store no prekey flag, so each one is retried as a prekey message.
            ReceivedMessage m = co_await receiveLocked(h.ciphertext, true, h.claimedSender, false);
            if (m.status == ReceivedMessage::Status::Delivered)
                delivered.append(std::move(m));
            else
                remaining.append(h);
        } catch (const SessionError &) {
            // It no longer decrypts (its keys were used up): nothing to keep.
            report(QStringLiteral("e2e.held_dropped"), std::current_exception());
        } catch (...) {
            remaining.append(h);
        }
    }
    // For example, with 3 held messages of which 1 is delivered, the remaining 2 are written back.
    if (remaining.size() != held.size())
        co_await writeHeld(remaining);
    co_return delivered;
}

// Neither takes a turn nor checks that the manager is open. It returns a copy of the record's
// change history, oldest first.
QCoro::Task<QList<IdentityChange>> E2eSessionManager::identityChanges(QString accountId)
{
    const auto self = shared_from_this();
    const PeerRecord *record = co_await peerRecord(accountId);
    co_return QList<IdentityChange>(record->changes);
}

} // namespace velto
