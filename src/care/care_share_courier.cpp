/*
 * Sends one care share card into the direct conversation without a conversation screen. `prepare`
 * finds or makes the conversation, builds the session, state, history and sender around it, checks
 * the login and the recipient's devices, and marks the state end-to-end ready. `send` requires
 * that mark and hands the card to the sender. conversationId and failure read the shared state;
 * both are empty until `prepare` has built the parts.
 */
#include "care/care_share_courier.h"

#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"
#include "conversation/history_sync.h"
#include "conversation/message_sender.h"
#include "foundation/errors.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"

namespace velto {

// The conversation's engine without its screen: what the screen's controller puts
// together, less the live streams, the typing and the read marker.
struct CareShareCourier::Parts {
    // Members are initialized in declaration order: history takes the session and state, and the
    // sender takes all three. Reordering the fields below would hand them objects not yet built.
    Parts(AppContainer &c, const QString &conversationId, const QString &peer)
        : session(c, conversationId, peer), state(conversationId), history(session, state),
          sender(session, state, history)
    {}
    ConversationSession session;
    ConversationState state;
    HistorySync history;
    MessageSender sender;
};

CareShareCourier::CareShareCourier(AppContainer &c, QString recipientAccountId)
    : m_c(c), m_recipient(std::move(recipientAccountId))
{}

CareShareCourier::~CareShareCourier()
{
    // Only a courier whose `prepare` got as far as building the parts has a history to close.
    if (m_parts)
        m_parts->history.close();
}

QCoro::Task<> CareShareCourier::prepare()
{
    const ConversationCreated created = co_await conversationsListProvider(m_c).createDirect(m_recipient);
    // The parts exist before the checks run. So after a throw, conversationId still names the
    // conversation that was found or made.
    m_parts = std::make_unique<Parts>(m_c, created.conversationId, m_recipient);
    if (!m_parts->session.bindLogin())
        throw StateError(QStringLiteral("no login in the active space: the care share card cannot be sent"));
    co_await m_parts->session.openSessions();
    if (m_parts->session.peerDevicesMissing())
        throw StateError(QStringLiteral("the recipient has no devices: the care share card cannot be sent"));
    // The flag `send` checks; it is set only after both checks passed and the sessions opened.
    m_parts->state.setE2eReady(true);
}

QCoro::Task<bool> CareShareCourier::send(CareShareCard card)
{
    if (!m_parts || !m_parts->state.e2eReady())
        throw StateError(QStringLiteral("the care share card is sent only after its conversation is prepared"));
    // The sender's own result comes back as it is. On false, the reason is left in the state,
    // where `failure` reads it.
    co_return co_await m_parts->sender.send(careShareContent(std::move(card)));
}

std::optional<QString> CareShareCourier::conversationId() const
{
    if (!m_parts)
        return std::nullopt;
    return m_parts->state.conversationId();
}

std::optional<QString> CareShareCourier::failure() const
{
    if (!m_parts)
        return std::nullopt;
    return m_parts->state.error();
}

} // namespace velto
