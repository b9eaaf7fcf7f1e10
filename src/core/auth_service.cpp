#include "core/auth_service.h"

#include "foundation/api_exception.h"
#include "foundation/codec.h"
#include "core/device_platform.h"
#include "foundation/errors.h"

#include <QDebug>
#include <QPointer>

namespace velto {

namespace {

// Why a stored record could not be used, for the debug line. Never the record's
// text: parser messages quote what they read, and these records hold tokens.
QString safeReason(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.message();
    } catch (...) {
        return errorTypeName(std::current_exception());
    }
}

void ensureAlive(const QPointer<AuthService> &self)
{
    if (!self)
        throw StateError(QStringLiteral("AuthService disposed"));
}

// The id of the device that `accessToken` belongs to, as the device list marks it; the
// empty text when the list cannot be read or marks none (the next start asks again).
QCoro::Task<QString> learnDeviceId(RestOptions options, QString accessToken)
{
    try {
        VeltoApiClient client(std::move(options), accessToken);
        const std::optional<QString> id = co_await client.currentDeviceId();
        co_return id.value_or(QString());
    } catch (...) {
        qDebug().noquote() << "[AuthService] own device id not learnt:" << safeReason(std::current_exception());
        co_return QString();
    }
}

} // namespace

AuthService::AuthService(std::shared_ptr<VeltoApiClient> apiClient,
                         std::shared_ptr<IdentityKeypairService> keypairService, std::shared_ptr<CredentialStore> store,
                         QObject *parent)
    : QObject(parent), m_api(std::move(apiClient)), m_keypair(std::move(keypairService)), m_store(std::move(store))
{}

QCoro::Task<std::optional<AuthSession>> AuthService::loadSession()
{
    QPointer<AuthService> self(this);
    const auto store = m_store;

    if (const std::optional<AuthSession> session =
            co_await readStoredSession(store, kLifeSessionKey, QStringLiteral("AuthService"))) {
        ensureAlive(self);
        m_currentSession = session;
        m_api->setAccessToken(session->accessToken);
        // A login taken over before this device learnt its id learns it now.
        if (session->deviceId.isEmpty()) {
            AuthSession known = *session;
            known.deviceId = co_await learnDeviceId(m_api->options(), known.accessToken);
            ensureAlive(self);
            if (!known.deviceId.isEmpty())
                co_await persist(known);
            ensureAlive(self);
        }
        co_return std::optional<AuthSession>(m_currentSession);
    }
    ensureAlive(self);

    const std::optional<QString> handoff = co_await store->read(kDesktopHandoffKey);
    ensureAlive(self);
    if (!handoff)
        co_return std::nullopt;
    co_return co_await takeOverHandoff(*handoff);
}

QCoro::Task<std::optional<AuthSession>> AuthService::takeOverHandoff(QString recordText)
{
    QPointer<AuthService> self(this);
    const auto store = m_store;
    std::optional<AuthSession> session;
    try {
        const Json record = parseJsonObject(recordText.toUtf8(), "desktop hand-off");
        const JsonReader r(record, "desktop hand-off");
        AuthSession taken{QString(), QString(), r.reqString("space_id"), r.reqString("access_token"),
                          r.reqString("refresh_token")};
        // The handed-over token is checked on a client of its own: until the take-over
        // succeeds, the shared client keeps acting as whatever it held before.
        VeltoApiClient probe(m_api->options(), taken.accessToken);
        const AccountProfile profile = co_await probe.getMe();
        ensureAlive(self);
        taken.accountId = profile.accountId;
        // The hand-off names no device: without its id, this device could not leave
        // itself out of the copies it sends to the account's other devices.
        taken.deviceId = co_await learnDeviceId(m_api->options(), taken.accessToken);
        ensureAlive(self);
        co_await persist(taken);
        session = taken;
    } catch (...) {
        qDebug().noquote() << "[AuthService] desktop hand-off not taken over:" << safeReason(std::current_exception());
    }
    co_await store->remove(kDesktopHandoffKey);
    ensureAlive(self);
    co_return session ? m_currentSession : std::nullopt;
}

QCoro::Task<> AuthService::persist(AuthSession session)
{
    QPointer<AuthService> self(this);
    const auto store = m_store;
    co_await store->write(kLifeSessionKey, session.toJsonText());
    ensureAlive(self);
    m_api->setAccessToken(session.accessToken);
    m_currentSession = std::move(session);
}

QCoro::Task<AuthSession> AuthService::registerAccount(std::optional<QString> devicePlatform)
{
    QPointer<AuthService> self(this);
    const auto api = m_api;
    const auto keypair = m_keypair;
    const QString platform = devicePlatform.value_or(devicePlatformName());

    const RegisterAccountResponse response = co_await registerIdentity(api, keypair, platform);
    ensureAlive(self);

    AuthSession session{response.accountId, response.deviceId, response.spaceId, response.accessToken,
                        response.refreshToken};
    co_await persist(session);
    qDebug().noquote() << "[AuthService] registered on" << platform;
    co_return session;
}

QCoro::Task<> AuthService::clearSession()
{
    QPointer<AuthService> self(this);
    const auto store = m_store;
    co_await store->remove(kLifeSessionKey);
    ensureAlive(self);
    m_currentSession.reset();
    // A cleared login must not keep authorising the shared client's calls.
    m_api->setAccessToken(std::nullopt);
}

QCoro::Task<std::optional<AuthSession>> readStoredSession(std::shared_ptr<CredentialStore> store, QString key,
                                                          QString component)
{
    const std::optional<QString> stored = co_await store->read(key);
    if (!stored)
        co_return std::nullopt;
    std::optional<AuthSession> session;
    try {
        session = AuthSession::fromJsonText(*stored);
    } catch (const FormatError &) {
        qDebug().noquote() << QStringLiteral("[%1] stored session %2 unreadable, deleted").arg(component, key);
    }
    if (!session)
        co_await store->remove(key);
    co_return session;
}

QCoro::Task<RegisterAccountResponse> registerIdentity(std::shared_ptr<VeltoApiClient> api,
                                                      std::shared_ptr<IdentityKeypairService> keypair, QString platform)
{
    const ChallengeResponse challenge = co_await api->fetchChallenge();
    const QByteArray signature = co_await keypair->sign(challenge.nonce.toUtf8());
    RegisterAccountRequest request{base64UrlNoPad(keypair->publicKeyBytes()), challenge.nonce,
                                   base64UrlNoPad(signature), std::move(platform)};
    co_return co_await api->registerAccount(std::move(request));
}

QCoro::Task<std::optional<QString>> loadAccountStatus(SessionProvider &sessionProvider,
                                                      std::shared_ptr<VeltoApiClient> apiClient)
{
    const std::optional<AuthSession> session = co_await sessionProvider.future();
    if (!session)
        co_return std::nullopt;
    const AccountProfile profile = co_await apiClient->getMe();
    co_return std::move(profile.accountStatus);
}

} // namespace velto
