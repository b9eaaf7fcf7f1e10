#pragma once
// Device linking and the device list of the fake service:
//   POST   /v1/devices/link/start     (no bearer) {"ephemeral_pub", "ik_desktop_pub": unpadded
//                                     base64url of 32 bytes, "platform": text} -> "link_id" (a
//                                     UUID), a random "nonce", "expires_at"; 422 otherwise
//   GET    /v1/devices/link/:linkId   (no bearer) 404 unknown; "pending" or "expired" with the
//                                     starting platform; "approved" adds "space_type",
//                                     "space_id", "access_token", "refresh_token" of the new device
//   POST   /v1/devices/link/complete  (bearer) {"link_id", "ik_desktop_pub", "account_sig"}:
//                                     401 without a valid token, 422 malformed, 404 unknown link,
//                                     410 expired, 409 not pending, 403 when the device key is not
//                                     the link's or the signature (Ed25519 over 0x06, the nonce's
//                                     UTF-8 and the device key's bytes) does not verify under the
//                                     identity key the bearer's account registered; success adds
//                                     a device with the link's platform and answers
//                                     "linked_device_id"
//   GET    /v1/devices                (bearer) the account's devices: "device_id", "platform",
//                                     "created_at", "is_active", "is_current", "last_seen_at"
//   DELETE /v1/devices/:deviceId      (bearer) revokes a device of the bearer's account (404
//                                     for any other); its tokens get 401 from then on
// A link lives `FakeDeviceLinks::lifetimeSecs` (5 minutes); tests move the account
// module's clock (`FakeAccounts::clockShiftMs`) to expire it.
#include "foundation/json.h"
#include "fake_service.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>

namespace velto::test {

struct FakeAccount;

struct FakeLink {
    QString linkId;
    QString nonce;
    QString ephemeralKey;
    QString deviceKey; // "ik_desktop_pub" as sent
    QString platform;
    QDateTime expiresAt;
    bool approved = false;
    QString spaceType;
    QString spaceId;
    QString accessToken;
    QString refreshToken;
    QString linkedDeviceId;
};

struct FakeDeviceLinks {
    int lifetimeSecs = 300;
    std::deque<FakeLink> links;
    std::function<void(Json &)> editStatus; // a test's edit of every status answer

    FakeLink *byId(const QString &linkId);
};

// The link's state at `now`: "approved", "expired" or "pending".
QString fakeLinkStatus(const FakeLink &link, const QDateTime &now);

// Completes a link on behalf of `account` as POST /v1/devices/link/complete does
// (everything after the bearer check); the development page approves through it too.
FakeResponse completeFakeLink(FakeService &service, const FakeAccount &account, const Json &body);

// The development page of the standalone fake (not installed in tests unless asked):
//   GET  /dev/link   a form to paste a desktop's transfer code into
//   POST /dev/link   approves the pasted code as the demo account, which it creates
//                    with an identity key of its own on first use
void installDevLinkPage(FakeService &service);

} // namespace velto::test
