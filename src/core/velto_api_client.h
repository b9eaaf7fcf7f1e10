#pragma once
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct ChallengeResponse {
    QString nonce; // signed by the registering client exactly as received
    static ChallengeResponse fromJson(const Json &json);
};

struct RegisterAccountRequest {
    QString identityPublicKey; // base64url without padding
    QString nonce;
    QString signature; // base64url without padding, over the UTF-8 bytes of the nonce
    QString devicePlatform;
    Json toJson() const;
};

// A login as the service hands it out at registration and at work activation.
struct RegisterAccountResponse {
    QString accountId;
    QString deviceId;
    QString spaceId;
    QString accessToken;
    QString refreshToken;
    static RegisterAccountResponse fromJson(const Json &json);
};

struct WorkActivateResponse {
    QString accountId;
    QString deviceId;
    QString spaceId;
    QString accessToken;
    QString refreshToken;
    static WorkActivateResponse fromJson(const Json &json);
};

struct AccountDeletionResponse {
    std::optional<QString> deletionScheduledAt; // ISO-8601 as the service sends it
    static AccountDeletionResponse fromJson(const Json &json);
};

// The account as "/accounts/me" returns it.
struct AccountProfile {
    QString accountId;
    QString spaceId;
    std::optional<QString> spaceType;
    std::optional<QString> displayName; // as sent: base64url of the UTF-8 name; see decodedDisplayName()
    std::optional<QString> avatarUrl;
    std::optional<QString> username;
    bool discoveryEnabled = false;
    std::optional<QString> createdAt;
    std::optional<QString> accountStatus;
    bool isAdmin = false;
    QString verifiedTier = QStringLiteral("none");
    bool ageVerified18 = false;
    std::optional<QString> identityVerifiedAt;
    std::optional<qint64> birthYear;
    std::optional<QString> gender;

    static AccountProfile fromJson(const Json &json);
    // The display name as text; absent when there is none or it does not decode.
    std::optional<QString> decodedDisplayName() const;
};

// The wire form of a display name: base64url without padding of its UTF-8 bytes.
QString encodeDisplayName(const QString &name);
// The reverse; absent when the text is not base64url of well-formed UTF-8.
std::optional<QString> decodeDisplayName(const QString &wire);

// The account API client. The shared instance starts without a token; the account
// session sets it whenever it loads or persists the life login.
class VeltoApiClient {
public:
    explicit VeltoApiClient(RestOptions options, std::optional<QString> initialAccessToken = std::nullopt);

    const std::optional<QString> &accessToken() const { return m_accessToken; }
    void setAccessToken(std::optional<QString> token) { m_accessToken = std::move(token); }
    const RestOptions &options() const { return m_rest->options(); }

    QCoro::Task<ChallengeResponse> fetchChallenge();
    QCoro::Task<RegisterAccountResponse> registerAccount(RegisterAccountRequest request);
    // Acts as the given token, never as the client's own.
    QCoro::Task<WorkActivateResponse> activateWork(QString accessToken);
    QCoro::Task<AccountProfile> getMe();
    // GET /devices: the id of the device the client's token belongs to (the entry
    // marked "is_current"), or none when no entry is marked. A list that is not one,
    // or a marked entry without a text id, is a FormatError.
    QCoro::Task<std::optional<QString>> currentDeviceId();
    // Sends only the given values (an empty object when none is given).
    QCoro::Task<AccountProfile> patchMe(std::optional<QString> displayName = std::nullopt,
                                        std::optional<QString> username = std::nullopt,
                                        std::optional<bool> discoveryEnabled = std::nullopt);
    // `consents` is the list as the caller builds it; the response body is ignored.
    QCoro::Task<> recordConsents(Json consents);
    QCoro::Task<AccountDeletionResponse> requestAccountDeletion();

    // The body that patchMe sends, keys in the order the service reads them.
    static Json patchBody(const std::optional<QString> &displayName, const std::optional<QString> &username,
                          const std::optional<bool> &discoveryEnabled);

private:
    // A StateError "No access token set" before any request when no token is held.
    HttpHeaders bearer() const;

    std::shared_ptr<const RestClient> m_rest;
    std::optional<QString> m_accessToken;
};

} // namespace velto
