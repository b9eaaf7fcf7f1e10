/*
 * Holds the end-to-end side of one conversation: the login for the space active at construction,
 * the peer and the peer's devices, and the sealing of one plaintext for the peer's devices and
 * this account's own. `bindLogin` has to succeed before `openSessions`, which reads the bound
 * login and APIs and sets the e2e managers that `peerDevices` and the sealing calls use. Each
 * coroutine holds a QPointer to itself and returns early if the session was destroyed across an
 * await. Set-ups with the peer pass through `m_peerGate` one at a time, whichever method starts
 * them.
 */
#include "conversation/conversation_session.h"

#include "conversation/conversation_providers.h"
#include "conversation/message_kinds.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/franking_service.h"
#include "crypto/prekeys_api_service.h"
#include "foundation/foundation_providers.h"
#include "messaging/local_message_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"

#include <QPointer>

namespace velto {

ConversationSession::ConversationSession(AppContainer &container, QString conversationId,
                                         std::optional<QString> peerAccountId, QObject *parent)
    : QObject(parent), m_container(container), m_conversationId(std::move(conversationId)),
      m_clock(clockProvider(container)), m_history(historyStoreProvider(container)),
      m_sentStore(localMessageStoreProvider(container)),
      m_franking(std::make_shared<FrankingService>(secretStoreProvider(container), FrankingService::systemRandom(),
                                                   clockProvider(container))),
      m_kinds(messageKindsProvider(container)), m_peerAccountId(std::move(peerAccountId))
{
    // The space is read once here; it stays fixed for the life of the session.
    m_space = activeSpaceProvider(container).value();
}

ConversationSession::~ConversationSession() = default;

QString ConversationSession::spaceKey() const
{
    // Any space other than Work counts as "life".
    return m_space == VeltoSpace::Work ? QStringLiteral("work") : QStringLiteral("life");
}

HistoryScope ConversationSession::scope() const
{
    // The account part is empty until `bindLogin` has succeeded.
    return HistoryScope{spaceKey(), m_myAccountId.value_or(QString()), m_conversationId};
}

QString ConversationSession::nowIso() const
{
    return ReadMarkerStore::formatLocalTime(m_clock->nowUtc().toLocalTime());
}

QString ConversationSession::newClientId() const
{
    // Milliseconds times 1000: the id is generated from the current time in microseconds.
    return generateClientId(m_clock->nowUtc().toMSecsSinceEpoch() * 1000);
}

void ConversationSession::report(std::exception_ptr error, const QString &tag) const
{
    failureReporterProvider(m_container)->report(error, {}, tag);
}

bool ConversationSession::bindLogin()
{
    // No session for the space, or one with an empty access token, leaves every field unset and
    // returns false.
    const std::optional<AuthSession> session = spaceSessionServiceProvider(m_container)->sessionFor(m_space);
    if (!session || session->accessToken.isEmpty())
        return false;
    m_login = session;
    m_myDeviceId = session->deviceId;
    m_myAccountId = session->accountId;
    m_preKeysApi = preKeysApiServiceFor(m_container, *session);
    m_convApi = conversationsApiServiceFor(m_container, *session);
    return true;
}

QCoro::Task<> ConversationSession::openSessions()
{
    QPointer<ConversationSession> self(this);
    // Copied before the first await, so the account used for filtering the members below cannot
    // change underneath it.
    const QString own = m_login->accountId;
    auto e2e = co_await e2eSessionManagersProvider(m_container)->open(own, m_space);
    if (!self)
        co_return;
    m_e2e = e2e;
    if (!m_peerAccountId) {
        // A local copy of the shared pointer keeps the API alive across the await even if the
        // member is replaced meanwhile.
        const auto api = m_convApi;
        const QList<QString> members = co_await api->fetchMemberAccountIds(m_conversationId);
        if (!self)
            co_return;
        QList<QString> others;
        for (const QString &id : members)
            if (id != own)
                others.append(id);
        // Exactly one other member becomes the peer: members [me, A] give peer A, while [me, A, B]
        // mark a group with no peer. With no other members there is neither peer nor group.
        if (others.size() == 1)
            m_peerAccountId = others.first();
        m_group = others.size() > 1;
    }
    if (m_peerAccountId) {
        // The guard holds the gate until the end of this block, so `peerDevices` cannot start a
        // second set-up while this one runs.
        SerialGate::Guard guard = co_await m_peerGate.turn();
        const QList<PeerDeviceInfo> devices = co_await e2e->establishSessionWithPeer(*m_peerAccountId, m_preKeysApi);
        if (!self)
            co_return;
        // An empty answer sets the missing flag but keeps any devices found earlier.
        m_peerDevicesMissing = devices.isEmpty();
        if (!devices.isEmpty()) {
            m_peerDevices = devices;
            // The identity key comes from the first device only, and an empty key never replaces
            // one already known.
            if (!devices.first().identityKey.isEmpty())
                m_peerIdentityKey = devices.first().identityKey;
        }
    }
}

QCoro::Task<QList<PeerDeviceInfo>> ConversationSession::peerDevices()
{
    QPointer<ConversationSession> self(this);
    // One set-up at a time: two would each spend a one-time prekey and replace each
    // other's session.
    SerialGate::Guard guard = co_await m_peerGate.turn();
    if (!self)
        co_return QList<PeerDeviceInfo>{};
    // A cached, non-empty device list is returned without another set-up; an empty cache leads to
    // a fresh lookup.
    if (m_peerDevices && !m_peerDevices->isEmpty())
        co_return QList<PeerDeviceInfo>(*m_peerDevices);
    const auto e2e = m_e2e;
    // Requires a known peer account, since `m_peerAccountId` is dereferenced here.
    const QList<PeerDeviceInfo> devices = co_await e2e->establishSessionWithPeer(*m_peerAccountId, m_preKeysApi);
    // If the session is gone, the devices are still returned but not stored.
    if (!self)
        co_return devices;
    m_peerDevicesMissing = devices.isEmpty();
    if (!devices.isEmpty()) {
        m_peerDevices = devices;
        // Looked up afresh after a device change: the key now in use is the one
        // the emblem and the trust panel speak of.
        if (!devices.first().identityKey.isEmpty())
            m_peerIdentityKey = devices.first().identityKey;
    }
    co_return devices;
}

QCoro::Task<QList<EncryptedEnvelope>> ConversationSession::sealFor(QList<PeerDeviceInfo> devices, QString accountId,
                                                                   QByteArray plaintext)
{
    const auto e2e = m_e2e;
    QList<EncryptedEnvelope> out;
    // Each sealed message becomes an envelope of its device id, ciphertext and prekey flag, in the
    // order the e2e manager returns them.
    for (const DeviceEncryptedMessage &sealed : co_await e2e->encryptToAllDevices(devices, accountId, plaintext))
        out.append({sealed.deviceId, sealed.message.ciphertext, sealed.message.isPreKey});
    co_return out;
}

QCoro::Task<QList<EncryptedEnvelope>> ConversationSession::sealForAll(QList<PeerDeviceInfo> devices,
                                                                      QByteArray plaintext)
{
    QPointer<ConversationSession> self(this);
    // The peer's envelopes come first and this account's own devices are appended after them; if
    // the session disappears in between, only the peer's are returned.
    QList<EncryptedEnvelope> envelopes = co_await sealFor(devices, *m_peerAccountId, plaintext);
    if (!self)
        co_return envelopes;
    envelopes += co_await sealForOwnDevices(plaintext);
    co_return envelopes;
}

QCoro::Task<QList<EncryptedEnvelope>> ConversationSession::sealForOwnDevices(QByteArray plaintext)
{
    QPointer<ConversationSession> self(this);
    QList<EncryptedEnvelope> envelopes;
    // Without an own account id or device id, it returns no envelopes and raises no error.
    if (!m_myAccountId || !m_myDeviceId || m_myAccountId->isEmpty() || m_myDeviceId->isEmpty())
        co_return envelopes;
    try {
        // Own devices are looked up only once and cached, an empty result included, so an empty
        // list is not looked up again.
        if (!m_ownDevices) {
            const auto e2e = m_e2e;
            const QList<PeerDeviceInfo> own =
                co_await e2e->establishSessionWithOwnDevices(*m_myAccountId, m_preKeysApi, *m_myDeviceId);
            if (!self)
                co_return envelopes;
            m_ownDevices = own;
        }
        if (!m_ownDevices->isEmpty())
            envelopes = co_await sealFor(*m_ownDevices, *m_myAccountId, plaintext);
    } catch (...) {
        if (self)
            report(std::current_exception(), QStringLiteral("e2e.self_sync"));
        envelopes.clear();
    }
    co_return envelopes;
}

} // namespace velto
