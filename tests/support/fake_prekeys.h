#pragma once
// Prekey endpoints of the fake service:
//   POST /v1/prekeys              stores the bearer device's identity key, signed prekey,
//                                 KEM prekey and one-time prekeys
//   GET  /v1/prekeys/count/me     how many one-time prekeys of the bearer's device are left
//   GET  /v1/prekeys/:accountId   one bundle per device of the account that published;
//                                 each fetch hands out (and removes) one one-time prekey of
//                                 each device and omits the one-time keys when none is left
// The device of a request is the one its bearer token names: the account's own device
// (as the account module registered it) unless the token came from `addDevice`.
// A device's identity key, when first stored or changed, is appended to the fake
// key-transparency log (while FakeKt::syncRegisteredKeys is set), and its bundles name
// that leaf as "kt_leaf_index". A changed identity (a reinstall) drops the device's
// earlier one-time and KEM prekeys.
// Tests reach the state through `service.state<FakePreKeys>()`.
#include "foundation/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace velto::test {

class FakeService;

struct FakeDevicePreKeys {
    QString deviceId;
    QString identityKey; // base64url, as sent
    qint64 signedPreKeyId = 0;
    QString signedPreKeyPublic;
    QString signedPreKeySignature;
    std::optional<qint64> kemPreKeyId;
    QString kemPreKeyPublic;
    QString kemPreKeySignature;
    std::deque<std::pair<qint64, QString>> oneTimePreKeys; // (key id, public key), handed out front first
    std::optional<qint64> ktLeafIndex;                     // the log leaf of the identity key, when it was appended
};

struct FakePreKeys {
    struct Device {
        QString deviceId;
        QString accessToken;
    };

    QHash<QString, QString> deviceTokens;               // token -> device id, for devices added with `addDevice`
    QHash<QString, QList<FakeDevicePreKeys>> byAccount; // devices in the order they first published
    QList<Json> uploads;                                // every accepted upload body, in arrival order
    std::function<void(Json &)> editBundles;            // last edit of a bundle answer before it is sent
    int nextDevice = 1;

    // Another device of a registered account, with an access token that names it.
    Device addDevice(FakeService &service, const QString &accountId);
    // The account no longer has the device: its bundle is no longer handed out.
    void removeDevice(const QString &accountId, const QString &deviceId);
    FakeDevicePreKeys *device(const QString &accountId, const QString &deviceId);
};

} // namespace velto::test
