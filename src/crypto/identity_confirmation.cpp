/*
 * Turns the user's comparison of a numeric fingerprint into a kept confirmation of a peer's device
 * identity. Confirmed keys are stored as a JSON array in the secret store under
 * e2eUserConfirmedKey. userConfirmedIdentities reads that array, and withUserConfirmed checks it
 * before asking the inner confirmer. confirmPendingIdentity appends to the array, then sets up the
 * sessions again so the manager's confirmer sees the new entry. Keys are compared by their decoded
 * bytes when both are canonical base64url, and otherwise by exact text.
 */
#include "crypto/identity_confirmation.h"

#include "crypto/e2e_session_managers.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "foundation/json.h"

#include <QCryptographicHash>
#include <QHash>
#include <QtEndian>
#include <algorithm>

namespace velto {

namespace {

// How many confirmed identities are kept per account; the oldest goes first.
constexpr qsizetype kMaxConfirmedKept = 20;

// Decodes the key and requires its canonical unpadded form: the re-encoded bytes must equal the
// input text. A padded or otherwise non-canonical spelling is therefore an ArgumentError, just
// like empty input or text that fails to decode. The error message shows at most the first 16
// characters of the key.
QByteArray keyBytes(const QString &identityKey)
{
    QByteArray bytes;
    try {
        bytes = base64UrlDecode(identityKey);
    } catch (const FormatError &) {
        bytes.clear();
    }
    if (identityKey.isEmpty() || bytes.isEmpty() || base64UrlNoPad(bytes) != identityKey)
        throw ArgumentError(QStringLiteral("not a base64url identity key: %1").arg(identityKey.left(16)));
    return bytes;
}

// Equal text counts as the same identity even when it is not base64url. Otherwise both keys must
// decode to equal bytes, and any decoding failure counts as different instead of escaping to the
// caller.
bool sameIdentity(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    try {
        return keyBytes(a) == keyBytes(b);
    } catch (const ArgumentError &) {
        return false;
    }
}

} // namespace

QString e2eUserConfirmedKey(const QString &space, const QString &accountId)
{
    return QStringLiteral("velto.e2e.userconfirmed.") + space + QLatin1Char('.') + accountId + QStringLiteral(".v1");
}

QCoro::Task<QStringList> userConfirmedIdentities(std::shared_ptr<SecretStore> store, QString space, QString accountId)
{
    const std::optional<QByteArray> stored = co_await store->read(e2eUserConfirmedKey(space, accountId));
    QStringList out;
    if (!stored)
        co_return out;
    try {
        const Json list = parseJson(*stored);
        if (list.is_array())
            for (const Json &k : list)
                if (k.is_string())
                    out.append(qs(k.get<std::string>()));
    } catch (const FormatError &) {
        // unreadable: nothing confirmed
    }
    co_return out;
}

IdentityConfirmer withUserConfirmed(std::shared_ptr<SecretStore> store, QString space, IdentityConfirmer inner)
{
    // Each call reads the stored list again, so a confirmation written later is seen by the next
    // check without building a new confirmer.
    return [store, space, inner](QString accountId, PeerDeviceBundle bundle) -> QCoro::Task<bool> {
        const QStringList confirmed = co_await userConfirmedIdentities(store, space, accountId);
        for (const QString &key : confirmed)
            if (sameIdentity(key, bundle.identityKey))
                co_return true;
        if (!inner)
            co_return true;
        co_return co_await inner(std::move(accountId), std::move(bundle));
    };
}

QString numericFingerprint(const QString &identityKeyA, const QString &identityKeyB)
{
    QByteArray a = keyBytes(identityKeyA);
    QByteArray b = keyBytes(identityKeyB);
    // Ordering the decoded keys makes the result symmetric: numericFingerprint(x, y) and
    // numericFingerprint(y, x) hash the same input.
    if (b < a)
        std::swap(a, b);
    // Length-prefixed, so that no two pairs of keys feed the hash the same bytes.
    QByteArray input("velto.fingerprint.v1");
    for (const QByteArray *k : {&a, &b}) {
        // Each key gets a 4-byte big-endian length in front of its bytes.
        const auto size = static_cast<quint32>(k->size());
        input.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        input.append(*k);
    }
    // Iterated, so that a pair that matches a chosen fingerprint is costly to find.
    QByteArray digest = input;
    // Each round hashes the previous digest with the full input appended, so after the loop the
    // digest is a 64-byte SHA-512 value.
    for (int i = 0; i < 5200; ++i)
        digest = QCryptographicHash::hash(digest + input, QCryptographicHash::Sha512);
    QString out;
    // Each of the twelve groups reads 5 digest bytes (bytes 0 to 59 of 64) as a 40-bit number and
    // keeps its value mod 100000, padded with zeros to five digits. For example, a group value of
    // 1234567 becomes "34567" and 42 becomes "00042".
    for (int group = 0; group < 12; ++group) {
        quint64 v = 0;
        for (int i = 0; i < 5; ++i)
            v = (v << 8) | quint8(digest[group * 5 + i]);
        if (group > 0)
            out += QLatin1Char(' ');
        out += QStringLiteral("%1").arg(v % 100000, 5, 10, QLatin1Char('0'));
    }
    return out;
}

QList<IdentityChange> pendingIdentityChanges(const QList<IdentityChange> &changes)
{
    // Maps each device to the index of its last entry: for [d1:A, d2:B, d1:C], d1 maps to 2 and d2
    // to 1. The second pass then yields B, then C, keeping input order, and drops entries that are
    // confirmed or carry an empty new key.
    QHash<QString, qsizetype> lastOfDevice;
    for (qsizetype i = 0; i < changes.size(); ++i)
        lastOfDevice.insert(changes[i].deviceId, i);
    QList<IdentityChange> out;
    for (qsizetype i = 0; i < changes.size(); ++i)
        if (lastOfDevice.value(changes[i].deviceId) == i && !changes[i].confirmed &&
            !changes[i].newIdentityKey.isEmpty())
            out.append(changes[i]);
    return out;
}

QList<IdentityChange> pendingIdentityChanges(const QList<IdentityChange> &changes,
                                             const QList<PeerDeviceBundle> &currentBundles)
{
    QList<IdentityChange> out;
    for (const IdentityChange &c : pendingIdentityChanges(changes)) {
        // A change is kept only when some current bundle has the same device id and, by
        // sameIdentity, the same identity.
        const bool shown = std::any_of(currentBundles.begin(), currentBundles.end(), [&](const PeerDeviceBundle &b) {
            return b.deviceId == c.deviceId && sameIdentity(b.identityKey, c.newIdentityKey);
        });
        if (shown)
            out.append(c);
    }
    return out;
}

QCoro::Task<QList<PeerDeviceInfo>> confirmPendingIdentity(std::shared_ptr<E2eSessionManager> manager,
                                                          std::shared_ptr<const PreKeysApiService> api,
                                                          QString peerAccountId, QString identityKey)
{
    if (!manager || !api)
        throw ArgumentError(QStringLiteral("confirmPendingIdentity needs a manager and a prekeys client"));
    const QList<IdentityChange> pending = pendingIdentityChanges(co_await manager->identityChanges(peerAccountId));
    const bool waiting = std::any_of(pending.begin(), pending.end(), [&](const IdentityChange &c) {
        return sameIdentity(c.newIdentityKey, identityKey);
    });
    if (!waiting)
        throw ArgumentError(QStringLiteral("no change to this identity waits for confirmation"));

    const std::shared_ptr<SecretStore> store = manager->store();
    const QString key = e2eUserConfirmedKey(manager->space(), peerAccountId);
    QStringList confirmed = co_await userConfirmedIdentities(store, manager->space(), peerAccountId);
    // Removing and then appending moves an already kept key to the end. The list therefore stays
    // oldest first, and the trim below drops the oldest entries beyond 20.
    confirmed.removeAll(identityKey);
    confirmed.append(identityKey);
    while (confirmed.size() > kMaxConfirmedKept)
        confirmed.removeFirst();
    Json list = Json::array();
    for (const QString &k : confirmed)
        list.push_back(ss(k));
    // Written before the sessions are set up again, so a withUserConfirmed confirmer reads it
    // during establishSessionWithPeer.
    co_await store->write(key, dumpJson(list));

    QList<PeerDeviceInfo> devices = co_await manager->establishSessionWithPeer(peerAccountId, api);
    const bool taken = std::any_of(devices.begin(), devices.end(),
                                   [&](const PeerDeviceInfo &d) { return sameIdentity(d.identityKey, identityKey); });
    if (!taken)
        throw StateError(QStringLiteral("the peer's current devices no longer show the confirmed identity"));
    co_return devices;
}

QCoro::Task<std::shared_ptr<E2eSessionManager>> startAndPublishNewDeviceIdentity(
    E2eSessionManagers &managers, QString accountId, VeltoSpace space, std::shared_ptr<const PreKeysApiService> api)
{
    if (!api)
        throw ArgumentError(QStringLiteral("a new device identity needs a prekeys client to publish with"));
    std::shared_ptr<E2eSessionManager> manager = co_await managers.startNewDeviceIdentity(accountId, space);
    // The one-time prekey ids go on from where they were: the service may still hold
    // the old identity's.
    const std::optional<QByteArray> next = co_await manager->store()->read(e2eNextOneTimePreKeyIdKey(manager->space()));
    // The stored next id is read as 4 little-endian bytes. A missing or wrongly sized value starts
    // at 1, and a stored 0 is raised to 1 on the next line.
    const quint32 firstId = next && next->size() == 4 ? qFromLittleEndian<quint32>(next->constData()) : 1u;
    co_await manager->generateAndUploadBundle(api, firstId == 0 ? 1u : firstId);
    co_return manager;
}

} // namespace velto
