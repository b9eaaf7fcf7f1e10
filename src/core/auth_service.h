#pragma once
#include "foundation/async_value.h"
#include "core/auth_session.h"
#include "foundation/credential_store.h"
#include "core/identity_keypair.h"
#include "core/velto_api_client.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// Credential-store keys of the life login.
inline const QString kLifeSessionKey = QStringLiteral("velto.auth.session.v1");
// Where the login a desktop link hands over waits for the account session.
inline const QString kDesktopHandoffKey = QStringLiteral("velto.auth.session.desktop.v1");
// Where the life identity key lives (the keypair service's default storage key).
inline const QString kLifeIdentityStorageKey = QStringLiteral("velto.identity.secret.v1");

// The login a desktop link hands over, kept under kDesktopHandoffKey until the
// account session takes it over: JSON with `space_id`, `access_token` and
// `refresh_token`, all text. The tokens are secrets: nothing prints this record.
struct DesktopHandoff {
    QString spaceId;
    QString accessToken;
    QString refreshToken;

    bool operator==(const DesktopHandoff &) const = default;

    QString toJsonText() const;
    // A FormatError for anything else.
    static DesktopHandoff fromJsonText(const QString &text);
};

// The login of the life space: loads it at start-up (taking over a desktop link's
// hand-off), registers a new account, persists and clears it. Whenever it holds a
// login, the shared account client acts as that login.
class AuthService : public QObject {
public:
    AuthService(std::shared_ptr<VeltoApiClient> apiClient, std::shared_ptr<IdentityKeypairService> keypairService,
                std::shared_ptr<CredentialStore> store, QObject *parent = nullptr);

    const std::optional<AuthSession> &currentSession() const { return m_currentSession; }
    const std::shared_ptr<VeltoApiClient> &apiClient() const { return m_api; }
    const std::shared_ptr<IdentityKeypairService> &keypairService() const { return m_keypair; }

    // The stored life login; an unreadable one is deleted, then a desktop hand-off
    // is taken over (and always deleted). Absent when neither yields a login.
    QCoro::Task<std::optional<AuthSession>> loadSession();

    // Registers the held identity key with a fresh challenge and persists the login
    // the service returns. The keypair must be loaded or generated first. Every
    // failure reaches the caller and nothing is stored then.
    QCoro::Task<AuthSession> registerAccount(std::optional<QString> devicePlatform = std::nullopt);

    // Deletes the stored login and forgets it; the shared client then holds no token.
    QCoro::Task<> clearSession();

    // Keeps a desktop link's login for the next `loadSession`, which takes it over
    // when no life login is stored. Store failures reach the caller.
    QCoro::Task<> keepDesktopHandoff(DesktopHandoff handoff);

private:
    QCoro::Task<> persist(AuthSession session);
    QCoro::Task<std::optional<AuthSession>> takeOverHandoff(QString recordText);

    std::shared_ptr<VeltoApiClient> m_api;
    std::shared_ptr<IdentityKeypairService> m_keypair;
    std::shared_ptr<CredentialStore> m_store;
    std::optional<AuthSession> m_currentSession;
};

// A login stored as JSON under `key`; an unreadable record is deleted and counts as
// none. `component` names the caller in the one debug line (the text itself is
// never logged: it holds tokens).
QCoro::Task<std::optional<AuthSession>> readStoredSession(std::shared_ptr<CredentialStore> store, QString key,
                                                          QString component);

// Registers an identity with the service: a fresh challenge, its nonce signed with
// the keypair's secret, and the public key. The keypair must be held already.
QCoro::Task<RegisterAccountResponse> registerIdentity(std::shared_ptr<VeltoApiClient> api,
                                                      std::shared_ptr<IdentityKeypairService> keypair,
                                                      QString platform);

// What `sessionProvider` holds: the life login or none.
using SessionProvider = AsyncProvider<std::optional<AuthSession>>;

// The computation of `accountStatusProvider`: waits for the session provider; with
// no login, none; otherwise the `account_status` of `getMe` on the shared client.
// Failures (of either) are not caught.
QCoro::Task<std::optional<QString>> loadAccountStatus(SessionProvider &sessionProvider,
                                                      std::shared_ptr<VeltoApiClient> apiClient);

} // namespace velto
