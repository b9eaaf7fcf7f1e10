#pragma once
// The service's prekey store: uploads this device's prekey bundles, counts the
// one-time prekeys the service still holds for it, and fetches the bundles of every
// device of an account, rebuilt into the blob the native library processes.
#include "foundation/json.h"
#include "core/rest_service.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

// The service's acknowledgement of an upload; every key is required with its type.
struct PreKeyUploadResult {
    QString deviceId;
    bool identityKeyStored = false;
    qint64 signedPreKeyId = 0;
    qint64 oneTimePreKeysStored = 0;
    qint64 kemPreKeysStored = 0;

    static PreKeyUploadResult fromJson(const Json &json);
};

struct PeerDeviceBundle {
    QString deviceId;
    QByteArray bundle;   // the rebuilt bundle blob
    QString identityKey; // base64url without padding
    // "kt_leaf_index" (optional): the leaf of the key-transparency log that
    // publishes this identity key, so that the client can check it there.
    std::optional<qint64> ktLeafIndex;

    bool operator==(const PeerDeviceBundle &) const = default;
};

struct PeerBundleResponse {
    QList<PeerDeviceBundle> bundles; // in the order of the response

    // Requires "account_id" (text) and "bundles" (a list of device objects); a device
    // object lacking a required key, with a value of another type, an id outside
    // 0..2^32-1 or base64url that does not decode is a FormatError.
    static PeerBundleResponse fromJson(const Json &json);
};

// Bound to the access token of one space's session at construction.
class PreKeysApiService : public RestService {
public:
    explicit PreKeysApiService(QString accessToken, RestOptions options)
        : RestService(std::move(accessToken), std::move(options))
    {}

    // POST /prekeys with the body of `buildUploadBody`. An empty list is an
    // ArgumentError and a truncated blob a RangeError, both before any request.
    QCoro::Task<PreKeyUploadResult> uploadBundles(QList<QByteArray> blobs) const;

    // GET /prekeys/count/me: how many one-time prekeys of this device the service holds.
    QCoro::Task<qint64> fetchOwnOneTimeCount() const;

    // GET /prekeys/{accountId}: one rebuilt bundle per device of the account.
    QCoro::Task<PeerBundleResponse> fetchPeerBundle(QString accountId) const;

    // The upload body: identity key, signed prekey and KEM prekey of the last blob,
    // one one-time prekey per blob.
    static Json buildUploadBody(const QList<QByteArray> &blobs);
};

} // namespace velto
