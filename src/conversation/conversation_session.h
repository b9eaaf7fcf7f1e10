#pragma once
// The end-to-end link of one conversation: the login of the space it opened in,
// the REST clients built over that login and kept until it closes, the session
// manager, the peer and the devices of the peer and of the own account, and the
// stores the conversation keeps to. History sync, the sender and the message
// actions work through it; it holds no state that the view draws.
#include "conversation/history_store.h"
#include "core/auth_session.h"
#include "crypto/e2e_session_manager.h"
#include "foundation/app_container.h"
#include "foundation/clock.h"
#include "foundation/serial_gate.h"
#include "messaging/conversations_api_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>

namespace velto {

class FrankingService;
class LocalMessageStore;
class MessageKinds;
class PreKeysApiService;

class ConversationSession : public QObject {
    Q_OBJECT
public:
    ConversationSession(AppContainer &container, QString conversationId, std::optional<QString> peerAccountId,
                        QObject *parent = nullptr);
    ~ConversationSession() override;

    // Takes the login of the space active now and builds the REST clients over it;
    // false when that space has none.
    bool bindLogin();
    // Opens the session manager, finds the peer among the members when the opener
    // named none (exactly one other member), and sets up sessions with the peer's
    // devices. Failures are thrown.
    QCoro::Task<> openSessions();
    // The peer's devices, set up again when none is known; one set-up at a time.
    QCoro::Task<QList<PeerDeviceInfo>> peerDevices();
    // The plaintext sealed for each of `devices` of the peer, followed by its copies
    // for the own other devices (sealForOwnDevices).
    QCoro::Task<QList<EncryptedEnvelope>> sealForAll(QList<PeerDeviceInfo> devices, QByteArray plaintext);
    // A copy for each other device of the own account, whatever conversation it goes
    // to. Copies that cannot be made are reported ("e2e.self_sync") and none is made;
    // without a device id of its own this device cannot leave itself out, so it makes
    // none. The own devices are looked up once per session.
    QCoro::Task<QList<EncryptedEnvelope>> sealForOwnDevices(QByteArray plaintext);
    QCoro::Task<QList<EncryptedEnvelope>> sealFor(QList<PeerDeviceInfo> devices, QString accountId,
                                                  QByteArray plaintext);

    AppContainer &container() const { return m_container; }
    const QString &conversationId() const { return m_conversationId; }
    VeltoSpace space() const { return m_space; }
    // "life" or "work".
    QString spaceKey() const;
    // Where this conversation's history is kept.
    HistoryScope scope() const;
    const std::shared_ptr<Clock> &clock() const { return m_clock; }
    const std::shared_ptr<HistoryStore> &history() const { return m_history; }
    const std::shared_ptr<LocalMessageStore> &sentStore() const { return m_sentStore; }
    const std::shared_ptr<FrankingService> &franking() const { return m_franking; }
    const std::shared_ptr<MessageKinds> &kinds() const { return m_kinds; }
    const std::shared_ptr<E2eSessionManager> &e2e() const { return m_e2e; }
    const std::shared_ptr<PreKeysApiService> &preKeysApi() const { return m_preKeysApi; }
    const std::shared_ptr<ConversationsApiService> &api() const { return m_convApi; }
    const std::optional<QString> &myAccountId() const { return m_myAccountId; }
    const std::optional<QString> &myDeviceId() const { return m_myDeviceId; }
    // The space the own account is a member as (the empty text before a login is bound).
    QString mySpaceId() const { return m_login ? m_login->spaceId : QString(); }
    const std::optional<QString> &peerAccountId() const { return m_peerAccountId; }
    const std::optional<QString> &peerIdentityKey() const { return m_peerIdentityKey; }
    // More than one other member: a group, which this device cannot take part in yet.
    bool isGroup() const { return m_group; }
    // The peer's devices were looked for and none was found.
    bool peerDevicesMissing() const { return m_peerDevicesMissing; }
    // The next send looks the peer's devices up again (one of them changed).
    void forgetPeerDevices() { m_peerDevices.reset(); }

    // The local time now as ISO 8601, as the local stores keep it.
    QString nowIso() const;
    // A client message id for a send now.
    QString newClientId() const;
    void report(std::exception_ptr error, const QString &tag) const;

private:
    AppContainer &m_container;
    QString m_conversationId;
    VeltoSpace m_space = VeltoSpace::Life;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<HistoryStore> m_history;
    std::shared_ptr<LocalMessageStore> m_sentStore;
    std::shared_ptr<FrankingService> m_franking;
    std::shared_ptr<MessageKinds> m_kinds;
    std::shared_ptr<E2eSessionManager> m_e2e;
    std::shared_ptr<PreKeysApiService> m_preKeysApi;
    std::shared_ptr<ConversationsApiService> m_convApi;
    std::optional<AuthSession> m_login;
    std::optional<QString> m_myDeviceId;
    std::optional<QString> m_myAccountId;
    std::optional<QString> m_peerAccountId;
    std::optional<QList<PeerDeviceInfo>> m_peerDevices;
    bool m_group = false;
    bool m_peerDevicesMissing = false;
    std::optional<QList<PeerDeviceInfo>> m_ownDevices;
    std::optional<QString> m_peerIdentityKey;
    // Peer session set-up runs once at a time; sends that find no devices wait for it.
    SerialGate m_peerGate;
};

} // namespace velto
