#pragma once
#include "core/auth_service.h"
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

inline const QString kWorkSessionKey = QStringLiteral("velto.auth.session.work.v1");
inline const QString kWorkEnabledKey = QStringLiteral("velto.space.work_enabled.v1");
inline const QString kActiveSpaceKey = QStringLiteral("velto.space.active.v1");
inline const QString kWorkIdentityStorageKey = QStringLiteral("velto.identity.secret.work.v1");

// Holds the work login and the work identity key, registers the work account the
// first time the user enters the work space, and keeps the work-enabled flag.
class SpaceSessionService : public QObject {
public:
    SpaceSessionService(std::shared_ptr<AuthService> authService, std::shared_ptr<VeltoApiClient> apiClient,
                        std::shared_ptr<CredentialStore> store, std::shared_ptr<IdentityKeypairService> workKeypair,
                        QObject *parent = nullptr);
    // The work keypair service made by `factory` for "velto.identity.secret.work.v1".
    SpaceSessionService(std::shared_ptr<AuthService> authService, std::shared_ptr<VeltoApiClient> apiClient,
                        std::shared_ptr<CredentialStore> store, const IdentityKeypairFactory &factory,
                        QObject *parent = nullptr);

    // The life service's current login (absent until loaded or created).
    std::optional<AuthSession> lifeSession() const;
    // The work login held in this run (absent until the first successful switch to work).
    const std::optional<AuthSession> &workSession() const { return m_workSession; }
    // The login a service bound to `space` uses.
    std::optional<AuthSession> sessionFor(VeltoSpace space) const;
    bool workEnabled() const { return m_workEnabled; }
    const std::shared_ptr<IdentityKeypairService> &workKeypairService() const { return m_workKeypair; }
    const std::shared_ptr<AuthService> &authService() const { return m_auth; }

    // Makes sure the space has a login (work: the held one, else the stored one,
    // else a newly registered and activated work account), then records the choice.
    // Callers change the active space only after this completed without error.
    QCoro::Task<> switchTo(VeltoSpace space);

    QCoro::Task<> setWorkEnabled();
    // True exactly when the stored flag is the text "true"; store failures propagate.
    QCoro::Task<bool> loadWorkEnabled();

private:
    QCoro::Task<> ensureWorkSession();

    std::shared_ptr<AuthService> m_auth;
    std::shared_ptr<VeltoApiClient> m_api;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<IdentityKeypairService> m_workKeypair;
    std::optional<AuthSession> m_workSession;
    bool m_workEnabled = false;
};

// The computation of `activeAuthSessionProvider`: for life the value of the session
// provider, for work the work login the service holds at that moment.
QCoro::Task<std::optional<AuthSession>> loadActiveAuthSession(VeltoSpace space, SessionProvider &sessionProvider,
                                                              std::shared_ptr<SpaceSessionService> spaces);

} // namespace velto
