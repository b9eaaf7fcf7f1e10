#pragma once
// Linking a desktop to the account a phone holds: the desktop opens a link and shows
// a transfer code, the phone approves the link with the account's identity key, and
// the desktop's poll receives the new device's login.
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// Where the desktop keeps its device key (reused by every link attempt).
inline const QString kDesktopIdentityStorageKey = QStringLiteral("velto.identity.secret.desktop.v1");

// The answer to opening a link.
struct StartLinkResult {
    QString linkId;
    QString nonce;

    // "link_id", "nonce" and "expires_at" must be text (the expiry is not kept).
    static StartLinkResult fromJson(const Json &json);
};

// The state of one link. The tokens of an approved link are secrets: nothing prints
// this record.
struct LinkStatus {
    QString status;
    std::optional<QString> platform;
    std::optional<QString> spaceType;
    std::optional<QString> spaceId;
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;

    bool isPending() const { return status == QLatin1String("pending"); }
    bool isApproved() const { return status == QLatin1String("approved"); }
    bool isExpired() const { return status == QLatin1String("expired"); }

    // "status" and "expires_at" must be text; the others text or absent. Any other
    // shape fails the whole record with a FormatError that quotes no value.
    static LinkStatus fromJson(const Json &json);
};

// The transfer code the desktop shows and the phone reads: the link id, the nonce,
// the device key and the device signature, as unpadded base64url of compact JSON.
struct LinkTransferPayload {
    QString l;                // link id, as the service gave it
    QString n;                // nonce, as the service gave it
    QString k;                // device public key, unpadded base64url
    std::optional<QString> s; // device signature, unpadded base64url

    bool operator==(const LinkTransferPayload &) const = default;

    // Only A-Z, a-z, 0-9, "-" and "_".
    QString encode() const;
    // Surrounding white space and missing padding are forgiven; anything else that
    // is not such a code (bad base64url, UTF-8 or JSON, a required key absent or not
    // text, "s" not text) gives nothing. Never throws.
    static std::optional<LinkTransferPayload> tryDecode(const QString &code) noexcept;
};

// The bytes the desktop signs with its device key: 06 01, the 16 bytes of the first
// 32 hexadecimal digits of the link id (dashes ignored, either case), the nonce's
// UTF-8, the device public key. A FormatError when the link id has fewer than 32
// digits or a non-digit among them.
QByteArray deviceSignatureBytes(const QString &linkId, const QString &nonce, const QByteArray &devicePublicKey);
// The bytes the approving account signs: 06, the nonce's UTF-8, the device public key.
QByteArray accountSignatureBytes(const QString &nonce, const QByteArray &devicePublicKey);

// The device-link client: no bearer unless a call takes one. Each linking screen has
// its own.
class DeviceLinkApiService {
public:
    explicit DeviceLinkApiService(RestOptions options);

    // POST /devices/link/start.
    QCoro::Task<StartLinkResult> startLink(QString ephemeralPublicKey, QString devicePublicKey, QString platform);
    // GET /devices/link/{id}; nothing when the service does not know the link (404).
    QCoro::Task<std::optional<LinkStatus>> getLink(QString linkId);
    // POST /devices/link/complete as the account of `accessToken`; the linked device's id.
    QCoro::Task<QString> completeLink(QString accessToken, QString accountSignature, QString devicePublicKey,
                                      QString linkId);

private:
    // Shared with the calls in flight, so that a screen that goes mid-request leaves
    // them a client to finish on.
    std::shared_ptr<const RestClient> m_client;
};

// A response body that may carry secrets, as a JSON value: a body that is not JSON
// fails with a FormatError that names `what` and quotes nothing of the body.
Json parseSecretBearingJson(const QByteArray &body, const char *what);

} // namespace velto
