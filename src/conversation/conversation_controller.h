#pragma once
// One open conversation, without its drawing: it sets the conversation up (the
// login, the peer, the emblem, the prekey top-up, the live streams, the first
// load), follows typing and drafts, and puts together the parts that do the work:
// the state the view draws (ConversationState), the end-to-end link
// (ConversationSession), the history kept in step with the server (HistorySync),
// the sender (MessageSender) and the message actions (MessageActions). The view
// reads the state and follows its signals (changes, scroll requests, snack bars),
// calls the operations with what its dialogs returned and tells the controller
// whether the list is at its bottom.
//
// Everything runs on the UI thread; history reads and writes run on the history
// store's worker.
#include "conversation/chat_message.h"
#include "conversation/conversation_events.h"
#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"
#include "conversation/history_sync.h"
#include "conversation/message_actions.h"
#include "conversation/message_sender.h"
#include "foundation/app_container.h"
#include "foundation/clock.h"
#include "messaging/media_ref.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

class ConversationController : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeptPage = HistorySync::kKeptPage;
    static constexpr qint64 kPullDebounceMs = HistorySync::kPullDebounceMs;
    static constexpr qint64 kTypingIntervalMs = 2000;
    static constexpr qint64 kPeerTypingMs = 6000;
    static constexpr qint64 kMaxImageBytes = MessageSender::kMaxImageBytes;

    ConversationController(AppContainer &container, QString conversationId,
                           std::optional<QString> peerAccountId = std::nullopt, QObject *parent = nullptr);
    ~ConversationController() override;

    // --- the parts
    ConversationState &state() { return m_state; }
    const ConversationState &state() const { return m_state; }
    ConversationSession &session() { return m_session; }
    HistorySync &history() { return m_history; }
    MessageSender &sender() { return m_sender; }
    MessageActions &actions() { return m_actions; }
    AppContainer &container() const { return m_container; }

    // --- the state the view draws
    const QString &conversationId() const { return m_state.conversationId(); }
    const QList<ChatMessage> &messages() const { return m_state.messages(); }
    bool e2eReady() const { return m_state.e2eReady(); }
    bool loading() const { return m_state.loading(); }
    const std::optional<QString> &error() const { return m_state.error(); }
    bool staleDevice() const { return m_state.staleDevice(); }
    ConnectionEmblemState emblemState() const { return m_state.emblemState(); }
    std::optional<qint64> pinnedSeq() const { return m_state.pinnedSeq(); }
    std::optional<qint64> disappearingTtl() const { return m_state.disappearingTtl(); }
    std::optional<qint64> springSeq() const { return m_state.springSeq(); }
    void clearSpringSeq() { m_state.setSpringSeq(std::nullopt); }
    const std::optional<ChatMessage> &replyTo() const { return m_state.replyTo(); }
    qint64 peerReadSeq() const { return m_state.peerReadSeq(); }
    bool peerTyping() const { return m_state.peerTyping(); }
    bool speechAvailable() const { return m_state.speechAvailable(); }
    const QString &composerText() const { return m_state.composerText(); }
    const std::optional<QString> &peerAccountId() const { return m_session.peerAccountId(); }
    const std::optional<QString> &myAccountId() const { return m_session.myAccountId(); }
    const std::optional<QString> &myDeviceId() const { return m_session.myDeviceId(); }
    const std::optional<QString> &peerIdentityKey() const { return m_session.peerIdentityKey(); }
    const QHash<qint64, QString> &messageIds() const { return m_state.messageIds(); }
    bool hasOlder() const { return m_state.hasOlder(); }
    bool isOwnMessageRead(const ChatMessage &m) const { return m_state.isOwnMessageRead(m); }
    // "life" or "work".
    QString spaceKey() const { return m_session.spaceKey(); }

    // --- lifecycle
    // Set-up: draft and dictation gate, then the session, the peer, the emblem, the
    // prekey top-up, the live streams and the first load.
    QCoro::Task<> start();
    // Releases timers and subscriptions and records the newest seq shown as read;
    // work already started runs to its end without changing the state.
    void close();
    bool isClosed() const { return m_state.isClosed(); }

    // --- history
    QCoro::Task<> loadMessages() { return m_history.loadMessages(); }
    QCoro::Task<> pullAfterCursor() { return m_history.pullAfterCursor(); }
    QCoro::Task<> loadOlder() { return m_history.loadOlder(); }
    void onDeliveredHint(const MessageDeliveredEvent &event) { m_history.onDeliveredHint(event); }
    void onPeerTyping(const TypingEvent &event);
    // The view says whether its list is at its bottom.
    void setAtBottom(bool atBottom) { m_state.setAtBottom(atBottom); }
    QCoro::Task<> refreshReadState() { return m_history.refreshReadState(); }
    QCoro::Task<> refreshEmblemState();
    // Once the trust panel closes: after a send stopped at a changed device, the
    // peer's devices are looked up again (a change confirmed there is taken in and
    // the error goes), then the emblem is read again.
    QCoro::Task<> afterTrustPanel();

    // --- composer
    void setComposerText(const QString &text);
    void setReplyTo(std::optional<ChatMessage> message);
    // Sends a record of any registered kind; answers whether the server took it.
    QCoro::Task<bool> send(MessageContent content) { return m_sender.send(std::move(content)); }
    QCoro::Task<> sendMessage(QString text) { return m_sender.sendMessage(std::move(text)); }
    QCoro::Task<> sendVoice(QString filePath, qint64 durationMs) { return m_sender.sendVoice(filePath, durationMs); }
    QCoro::Task<> attachImage(bool viewOnce) { return m_sender.attachImage(viewOnce); }
    QCoro::Task<> attachImageFile(QString path, bool viewOnce = false)
    {
        return m_sender.attachImageFile(std::move(path), viewOnce);
    }
    QCoro::Task<> attachImageBytes(QByteArray bytes, QString mime, bool viewOnce = false)
    {
        return m_sender.attachImageBytes(std::move(bytes), std::move(mime), viewOnce);
    }

    // --- message actions (the view's dialogs supply the answers)
    QCoro::Task<> handleEdit(ChatMessage message, QString newText)
    {
        return m_actions.handleEdit(std::move(message), std::move(newText));
    }
    QList<ForwardTarget> forwardTargets() const { return m_actions.forwardTargets(); }
    QCoro::Task<> handleForward(ChatMessage message, QString targetConversationId)
    {
        return m_sender.forward(std::move(message), std::move(targetConversationId));
    }
    QCoro::Task<> handleDelete(ChatMessage message) { return m_actions.handleDelete(std::move(message)); }
    QCoro::Task<> handlePin(ChatMessage message) { return m_actions.handlePin(std::move(message)); }
    QCoro::Task<> unpin() { return m_actions.unpin(); }
    QCoro::Task<> handleReaction(ChatMessage message, QString emoji)
    {
        return m_actions.handleReaction(std::move(message), std::move(emoji));
    }
    QCoro::Task<> handleReport(ChatMessage message, QString reasonCode)
    {
        return m_actions.handleReport(std::move(message), std::move(reasonCode));
    }
    QCoro::Task<> handleBlock() { return m_actions.handleBlock(); }
    QCoro::Task<> rename(QString alias) { return m_actions.rename(std::move(alias)); }
    QCoro::Task<std::optional<QByteArray>> openViewOnce(ChatMessage message)
    {
        return m_actions.openViewOnce(std::move(message));
    }
    QCoro::Task<> viewOnceClosed(ChatMessage message) { return m_actions.viewOnceClosed(std::move(message)); }
    QCoro::Task<> setDisappearing(qint64 seconds) { return m_actions.setDisappearing(seconds); }
    QCoro::Task<QList<ChatMessage>> searchCorpus() { return m_history.searchCorpus(); }
    QCoro::Task<QList<ChatMessage>> search(QString query) { return m_history.search(std::move(query)); }
    // The media of the shown messages by media id, for the albums.
    QHash<QString, MediaRef> albumsMediaMap() const;
    void scrollToSeq(qint64 seq);
    // A problem the view found (nothing to forward to) goes to the error strip.
    void showError(const QString &text) { m_state.setError(text); }

private:
    QCoro::Task<> initE2e();
    // Sends the texts handed over for this conversation before it opened, once each.
    QCoro::Task<> sendOpeningMessages();
    QCoro::Task<> restoreDraft();
    QCoro::Task<> initSpeech();

    AppContainer &m_container;
    ConversationState m_state;
    ConversationSession m_session;
    HistorySync m_history;
    MessageSender m_sender;
    MessageActions m_actions;
    ClockTimer m_peerTypingTimer;
    std::optional<qint64> m_lastTypingSentAtMs;
    std::shared_ptr<ConversationEvents> m_events;
    QList<QMetaObject::Connection> m_subscriptions;
};

} // namespace velto
