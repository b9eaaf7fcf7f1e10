#include "conversation/conversation_controller.h"

#include "conversation/conversation_kinds.h"
#include "conversation/conversation_providers.h"
#include "conversation/opening_messages.h"
#include "core/core_providers.h"
#include "core/dictation_gate.h"
#include "crypto/crypto_providers.h"
#include "crypto/key_verify_store.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "foundation/ws_client.h"
#include "messaging/conversation_draft_store.h"
#include "messaging/messaging_providers.h"
#include "messaging/read_markers.h"

#include <QPointer>

namespace velto {

namespace {
const QString kSetUpFailed = QStringLiteral("보안 연결에 실패했어요. 다시 시도해 주세요.");
} // namespace

ConversationController::ConversationController(AppContainer &container, QString conversationId,
                                               std::optional<QString> peerAccountId, QObject *parent)
    : QObject(parent), m_container(container), m_state(conversationId),
      m_session(container, conversationId, std::move(peerAccountId)), m_history(m_session, m_state),
      m_sender(m_session, m_state, m_history), m_actions(m_session, m_state)
{}

ConversationController::~ConversationController() { close(); }

// --- set-up and close --------------------------------------------------------------

QCoro::Task<> ConversationController::start()
{
    detach(restoreDraft(), QStringLiteral("conversation.draft"));
    detach(m_actions.restoreDisappearing(), QStringLiteral("conversation.disappearing"));
    detach(initSpeech(), QStringLiteral("conversation.speech"));
    co_await initE2e();
}

QCoro::Task<> ConversationController::restoreDraft()
{
    QPointer<ConversationController> self(this);
    const QString draft = co_await conversationDraftStoreProvider(m_container)->getDraft(conversationId());
    if (!self || isClosed() || draft.isEmpty() || !m_state.composerText().isEmpty())
        co_return;
    m_state.replaceComposerText(draft);
    m_state.notify();
}

QCoro::Task<> ConversationController::initSpeech()
{
    QPointer<ConversationController> self(this);
    const bool open = co_await isOnDeviceSttPlatformGateOpen();
    if (!self)
        co_return;
    // No recogniser runs on this platform: the gate decides availability alone.
    m_state.setSpeechAvailable(false);
    (void)open;
    m_state.notify();
}

QCoro::Task<> ConversationController::initE2e()
{
    QPointer<ConversationController> self(this);
    if (!m_session.bindLogin()) {
        m_state.setError(QStringLiteral("세션 없음 — 다시 로그인해 주세요."));
        co_return;
    }
    try {
        co_await m_session.openSessions();
        if (!self)
            co_return;
        detach(refreshEmblemState(), QStringLiteral("conversation.emblem"));
        m_state.setE2eReady(true);
        m_state.notify();
        detach(m_session.e2e()->replenishOneTimePreKeysIfLow(m_session.preKeysApi()),
               QStringLiteral("e2e.opk_replenish"));
        if (!isClosed()) {
            m_events = conversationEventsProvider(m_container);
            m_subscriptions << connect(m_events.get(), &ConversationEvents::typingStream, this,
                                       [this](const TypingEvent &e) {
                                           if (e.conversationId == conversationId())
                                               onPeerTyping(e);
                                       });
            m_subscriptions << connect(m_events.get(), &ConversationEvents::messageDeliveredStream, this,
                                       [this](const MessageDeliveredEvent &e) {
                                           if (e.conversationId == conversationId())
                                               onDeliveredHint(e);
                                       });
            const std::shared_ptr<WsClient> ws = wsClientProvider(m_container);
            m_subscriptions << connect(ws.get(), &WsClient::ready, this, [this] {
                // Hints sent while the socket was away are lost: one pull catches up.
                detach(pullAfterCursor(), QStringLiteral("e2e.live_pull"));
            });
        }
    } catch (...) {
        if (!self)
            co_return;
        m_state.setError(kSetUpFailed);
        m_session.report(std::current_exception(), QStringLiteral("e2e.init"));
        co_return;
    }
    co_await loadMessages();
    if (self)
        detach(sendOpeningMessages(), QStringLiteral("e2e.send"));
}

QCoro::Task<> ConversationController::sendOpeningMessages()
{
    if (isClosed() || !e2eReady())
        co_return;
    QPointer<ConversationController> self(this);
    const std::shared_ptr<OpeningMessages> openings = openingMessagesProvider(m_container);
    const QString conv = conversationId();
    const QStringList texts = openings->take(conv);
    // What is not sent goes back to wait for the next opening, so no text goes out
    // twice or is lost; a failed send has put its own text into the composer.
    const auto handBack = [&](qsizetype from) {
        for (qsizetype rest = from; rest < texts.size(); ++rest)
            openings->hand(conv, texts[rest]);
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (!self || isClosed()) {
            handBack(i);
            co_return;
        }
        if (!co_await m_sender.sendHandedText(texts[i])) {
            handBack(i + 1);
            co_return;
        }
    }
}

void ConversationController::close()
{
    if (isClosed())
        return;
    m_state.close();
    m_peerTypingTimer.cancel();
    m_history.close();
    for (const QMetaObject::Connection &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    if (const qint64 newest = m_state.newestSeq(); newest > 0)
        detach(readMarkerStoreProvider(m_container)->markOpened(conversationId(), newest),
               QStringLiteral("conversation.read_marker"));
}

// --- live state ---------------------------------------------------------------------

QCoro::Task<> ConversationController::afterTrustPanel()
{
    QPointer<ConversationController> self(this);
    if (m_state.staleDevice() && peerAccountId()) {
        try {
            const QList<PeerDeviceInfo> devices = co_await m_session.peerDevices();
            if (!self)
                co_return;
            if (!devices.isEmpty())
                m_state.clearStaleDeviceError();
        } catch (...) {
            if (!self)
                co_return;
            // Still stopped: the next send says why.
        }
    }
    co_await refreshEmblemState();
}

QCoro::Task<> ConversationController::refreshEmblemState()
{
    if (!peerAccountId())
        co_return;
    QPointer<ConversationController> self(this);
    KeyVerifyState state = KeyVerifyState::Unverified;
    try {
        KeyVerifyStore store(secretStoreProvider(m_container));
        const QString peer = *peerAccountId();
        const auto record = co_await store.read(m_session.space(), peer);
        if (!self)
            co_return;
        state = KeyVerifyStore::resolveState(peerIdentityKey().value_or(QString()), record);
    } catch (...) {
        state = KeyVerifyState::Unverified;
    }
    if (!self)
        co_return;
    m_state.setEmblemState(state == KeyVerifyState::Verified  ? ConnectionEmblemState::Verified
                           : state == KeyVerifyState::Changed ? ConnectionEmblemState::Warning
                                                              : ConnectionEmblemState::Neutral);
    m_state.notify();
}

void ConversationController::onPeerTyping(const TypingEvent &event)
{
    if (isClosed())
        return;
    m_state.setPeerTyping(event.isTyping);
    m_peerTypingTimer.cancel();
    if (event.isTyping)
        m_peerTypingTimer = m_session.clock()->singleShot(kPeerTypingMs, this, [this] {
            m_state.setPeerTyping(false);
            m_state.notify();
        });
    m_state.notify();
}

void ConversationController::setComposerText(const QString &text)
{
    m_state.setComposerText(text);
    detach(conversationDraftStoreProvider(m_container)->setDraft(conversationId(), text),
           QStringLiteral("conversation.draft"));
    if (!e2eReady())
        return;
    const bool typing = !text.isEmpty();
    const qint64 now = m_session.clock()->nowMs();
    if (typing && m_lastTypingSentAtMs && now - *m_lastTypingSentAtMs <= kTypingIntervalMs)
        return;
    m_lastTypingSentAtMs = now;
    conversationEventsProvider(m_container)->sendTyping(conversationId(), typing);
}

void ConversationController::setReplyTo(std::optional<ChatMessage> message)
{
    m_state.setReplyTo(std::move(message));
    m_state.notify();
}

QHash<QString, MediaRef> ConversationController::albumsMediaMap() const
{
    QHash<QString, MediaRef> out;
    for (const ChatMessage &m : messages())
        if (const MediaRef *ref = mediaOf(m))
            out.insert(ref->mediaId, *ref);
    return out;
}

void ConversationController::scrollToSeq(qint64 seq)
{
    // A message older than the shown rows is paged in by the view first.
    const bool older = hasOlder() && !messages().isEmpty() && seq < messages().first().seq;
    if (m_state.slotOf(seq) >= 0 || older)
        m_state.requestScrollToSeq(seq);
}

// The factory is defined with what it makes; the area's other providers stand below
// the controller.
ConversationControllerFactory conversationControllerFactoryProvider(AppContainer &c)
{
    return *c.get(conversationControllerFactoryProviderKey, [&c] {
        AppContainer *container = &c;
        return std::make_shared<ConversationControllerFactory>(
            [container](QString conversationId, std::optional<QString> peer) {
                return std::make_unique<ConversationController>(*container, std::move(conversationId), std::move(peer));
            });
    });
}

} // namespace velto
