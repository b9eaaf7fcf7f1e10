#pragma once
// Account endpoints of the fake service:
//   POST   /v1/auth/challenge        a fresh nonce (expires_in 300)
//   POST   /v1/accounts              registers an identity key (Ed25519 signature over the
//                                    nonce); a key already known logs that account in again
//   POST   /v1/spaces/work/activate  turns the bearer's account into a work account
//   GET    /v1/accounts/me           the bearer's profile
//   PATCH  /v1/accounts/me           username (1 to 32 of a-z, 0-9, "_", "-", else 422
//                                    "invalid_username"; unique: 409 "username_taken"),
//                                    discovery_enabled, display_name (unpadded base64url
//                                    of well-formed UTF-8, else 422 "invalid_display_name")
//   DELETE /v1/accounts/me           schedules the deletion
//   POST   /v1/accounts/me/consents  records the consents: {"consents": [records], "locale"};
//                                    a record is exactly "consent_type" (text),
//                                    "policy_version" (text), "granted" (bool), else 422
//   GET    /v1/accounts/me/suspension  the bearer's `suspension_reason` (null when none)
//   POST   /v1/accounts/me/appeal    records an appeal `note` (non-empty text, 422 otherwise)
//                                    and answers the reason with `appeal_submitted_at`
//   GET    /v1/app/config            answers `appConfig`
// Tests reach the state through `service.state<FakeAccounts>()`.
#include "core/auth_session.h"
#include "foundation/json.h"
#include "fake_service.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace velto::test {

struct FakeAccount {
    QString accountId;
    QString deviceId;
    QString spaceId;
    QString spaceType = QStringLiteral("life"); // "work" after activation
    QString identityKey;                        // base64url, as registered
    QString devicePlatform;
    QString createdAt;
    std::optional<QString> displayName; // stored as sent
    std::optional<QString> username;
    bool discoveryEnabled = false;
    QString accountStatus = QStringLiteral("active");
    bool isAdmin = false;
    QString verifiedTier = QStringLiteral("none");
    bool ageVerified18 = false;
    std::optional<QString> deletionRequestedAt;
    std::optional<QString> deletionScheduledAt;
    QList<Json> consents; // every recorded body, in arrival order
    std::optional<QString> suspensionReason;
    QStringList appeals; // every appeal note, in arrival order
};

struct FakeAccounts {
    QSet<QString> issuedNonces;           // issued and not yet used
    std::deque<FakeAccount> accounts;     // references stay valid as accounts are added
    QHash<QString, QString> accessTokens; // token -> account id
    Json appConfig = Json::object();
    int nextId = 1;

    FakeAccount *byId(const QString &accountId);
    FakeAccount *byToken(const QString &accessToken);
    FakeAccount *byIdentityKey(const QString &identityKey);
    // A new access token for the account (earlier ones stay valid).
    QString issueToken(const QString &accountId);
    Json profileJson(const FakeAccount &account) const;
};

// A bare account known to the fake service, and a token that authenticates as it.
inline QString addAccountWithToken(FakeService &service, const QString &accountId)
{
    FakeAccount account;
    account.accountId = accountId;
    service.state<FakeAccounts>().accounts.push_back(account);
    return service.state<FakeAccounts>().issueToken(accountId);
}

// A stored login of `accountId` that carries `accessToken`; none without a token.
inline std::optional<AuthSession> loginWithToken(const QString &accountId, const std::optional<QString> &accessToken)
{
    if (!accessToken)
        return std::nullopt;
    return AuthSession{accountId, QStringLiteral("dev"), QStringLiteral("sp"), *accessToken, QStringLiteral("r")};
}

} // namespace velto::test
