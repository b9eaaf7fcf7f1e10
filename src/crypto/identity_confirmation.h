#pragma once
// A peer's device identity that waits for confirmation (the log does not show it
// yet) can be taken in by the user instead: both people compare a numeric
// fingerprint of their two identity keys, and the user confirms. The identities
// confirmed that way are kept per space and account and count as confirmed from
// then on.
#include "core/auth_session.h"
#include "foundation/secret_store.h"
#include "crypto/e2e_session_manager.h"
#include "crypto/prekeys_api_service.h"

#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>

namespace velto {

class E2eSessionManagers;

// "velto.e2e.userconfirmed." + space + "." + account + ".v1": a JSON array of the
// base64url identity keys the user confirmed for that account.
QString e2eUserConfirmedKey(const QString &space, const QString &accountId);

// The identity keys the user confirmed for the account; none when nothing (or
// nothing readable) is stored.
QCoro::Task<QStringList> userConfirmedIdentities(std::shared_ptr<SecretStore> store, QString space, QString accountId);

// `inner` (none: the current bundles decide, so yes), except that an identity the
// user confirmed for that account counts as confirmed.
IdentityConfirmer withUserConfirmed(std::shared_ptr<SecretStore> store, QString space, IdentityConfirmer inner);

// Sixty digits in twelve groups of five that stand for the two identity keys
// (base64url): the same text whichever of the two computes it. A key that is not
// base64url is an ArgumentError.
QString numericFingerprint(const QString &identityKeyA, const QString &identityKeyB);

// The changes of the account that still wait for confirmation, one per device (the
// newest), oldest first.
QList<IdentityChange> pendingIdentityChanges(const QList<IdentityChange> &changes);
// Of those, the ones the account's current bundles still show: a peer that went
// back to its confirmed key, or dropped the device, leaves nothing to confirm.
QList<IdentityChange> pendingIdentityChanges(const QList<IdentityChange> &changes,
                                             const QList<PeerDeviceBundle> &currentBundles);

// Takes in the peer's waiting identity `identityKey` after the user compared
// fingerprints: it is kept as confirmed by the user, and the sessions with the
// peer's devices are set up again, which applies it as a confirmed change (the
// manager's confirmer must be one made by `withUserConfirmed`). An ArgumentError
// when no change to that identity waits; a StateError when the peer's current
// bundles no longer show it (nothing is taken in). Returns the peer's devices.
QCoro::Task<QList<PeerDeviceInfo>> confirmPendingIdentity(std::shared_ptr<E2eSessionManager> manager,
                                                          std::shared_ptr<const PreKeysApiService> api,
                                                          QString peerAccountId, QString identityKey);

// The user's fresh start of this device in a space: a new device identity
// (`E2eSessionManagers::startNewDeviceIdentity`) and its first batch of bundles
// published from the stored next one-time prekey id. Peers then see this device's
// identity change.
QCoro::Task<std::shared_ptr<E2eSessionManager>> startAndPublishNewDeviceIdentity(
    E2eSessionManagers &managers, QString accountId, VeltoSpace space, std::shared_ptr<const PreKeysApiService> api);

} // namespace velto
