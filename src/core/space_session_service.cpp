/*
 * Holds the logins of the two spaces: life comes from the AuthService, while work is kept in
 * memory and in the credential store and is made on demand. switchTo makes sure a work login
 * exists before storing the active space. ensureWorkSession reuses a stored work session, or
 * generates a work keypair, registers an identity with it and activates work. The coroutines copy
 * their shared collaborators before awaiting and check a QPointer afterwards, so a service
 * destroyed mid-call ends in a StateError before its members are written. loadActiveAuthSession
 * picks the session for a space.
 */
#include "core/space_session_service.h"

#include "foundation/codec.h"
#include "core/device_platform.h"
#include "foundation/errors.h"

#include <QDebug>
#include <QPointer>

namespace velto {

namespace {

// Used after an await, before the coroutine touches members or returns success.
void ensureAlive(const QPointer<SpaceSessionService> &self)
{
    if (!self)
        throw StateError(QStringLiteral("SpaceSessionService disposed"));
}

} // namespace

SpaceSessionService::SpaceSessionService(std::shared_ptr<AuthService> authService,
                                         std::shared_ptr<VeltoApiClient> apiClient,
                                         std::shared_ptr<CredentialStore> store,
                                         std::shared_ptr<IdentityKeypairService> workKeypair, QObject *parent)
    : QObject(parent), m_auth(std::move(authService)), m_api(std::move(apiClient)), m_store(std::move(store)),
      m_workKeypair(std::move(workKeypair))
{}

// The work keypair comes from the factory, under kWorkIdentityStorageKey.
SpaceSessionService::SpaceSessionService(std::shared_ptr<AuthService> authService,
                                         std::shared_ptr<VeltoApiClient> apiClient,
                                         std::shared_ptr<CredentialStore> store, const IdentityKeypairFactory &factory,
                                         QObject *parent)
    : SpaceSessionService(std::move(authService), std::move(apiClient), std::move(store),
                          factory(kWorkIdentityStorageKey), parent)
{}

std::optional<AuthSession> SpaceSessionService::lifeSession() const { return m_auth->currentSession(); }

std::optional<AuthSession> SpaceSessionService::sessionFor(VeltoSpace space) const
{
    // Work reads only the in-memory copy; nothing here reads the store.
    return space == VeltoSpace::Life ? lifeSession() : m_workSession;
}

QCoro::Task<> SpaceSessionService::switchTo(VeltoSpace space)
{
    QPointer<SpaceSessionService> self(this);
    const auto store = m_store;
    // Switching to work without a work session loads or creates one first; if that throws, the
    // active space is not written.
    if (space == VeltoSpace::Work && !m_workSession)
        co_await ensureWorkSession();
    // The store write still runs if the service was destroyed meanwhile; the check afterwards
    // turns that into a StateError for the caller.
    co_await store->write(kActiveSpaceKey, veltoSpaceText(space));
    ensureAlive(self);
}

QCoro::Task<> SpaceSessionService::ensureWorkSession()
{
    QPointer<SpaceSessionService> self(this);
    const auto store = m_store;
    const auto api = m_api;
    const auto keypair = m_workKeypair;

    // A stored work session wins, and no keypair or account is made.
    if (const std::optional<AuthSession> session =
            co_await readStoredSession(store, kWorkSessionKey, QStringLiteral("SpaceSessionService"))) {
        ensureAlive(self);
        m_workSession = session;
        co_return;
    }

    // The new keypair replaces whatever was stored under the work key, and registration then uses
    // it.
    co_await keypair->generateKeypair();
    const RegisterAccountResponse registered = co_await registerIdentity(api, keypair, devicePlatformName());
    // Activation uses the registration token; the session kept is built from the activation answer
    // alone.
    const WorkActivateResponse work = co_await api->activateWork(registered.accessToken);

    AuthSession session{work.accountId, work.deviceId, work.spaceId, work.accessToken, work.refreshToken};
    // Stored before it is held, so a failed write leaves m_workSession empty and the next call
    // tries again.
    co_await store->write(kWorkSessionKey, session.toJsonText());
    ensureAlive(self);
    m_workSession = std::move(session);
    qDebug().noquote() << "[SpaceSessionService] work account registered";
}

QCoro::Task<> SpaceSessionService::setWorkEnabled()
{
    // The flag is set before the write, so it holds in memory even when storing fails.
    m_workEnabled = true;
    const auto store = m_store;
    co_await store->write(kWorkEnabledKey, QStringLiteral("true"));
}

QCoro::Task<bool> SpaceSessionService::loadWorkEnabled()
{
    QPointer<SpaceSessionService> self(this);
    const auto store = m_store;
    const std::optional<QString> stored = co_await store->read(kWorkEnabledKey);
    ensureAlive(self);
    // Only the exact text counts; the flag never goes back to false within a run.
    if (stored && *stored == QLatin1String("true"))
        m_workEnabled = true;
    co_return std::as_const(m_workEnabled);
}

QCoro::Task<std::optional<AuthSession>> loadActiveAuthSession(VeltoSpace space, SessionProvider &sessionProvider,
                                                              std::shared_ptr<SpaceSessionService> spaces)
{
    // Life waits for the session provider's future; work answers the service's work session at
    // once.
    if (space == VeltoSpace::Life)
        co_return co_await sessionProvider.future();
    co_return spaces->workSession();
}

} // namespace velto
