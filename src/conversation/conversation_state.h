#pragma once
// What one open conversation shows, without the drawing: the messages and the
// flags, error and selections the view draws. History sync, the sender and the
// message actions change it; the view reads it and follows its signals. Setters
// are quiet: a change of several fields tells the view once, through `notify`;
// `setError` and the merges tell it themselves. Nothing is told once closed.
#include "conversation/chat_message.h"
#include "ui/connection_emblem_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace velto {

class ConversationState : public QObject {
    Q_OBJECT
public:
    explicit ConversationState(QString conversationId, QObject *parent = nullptr);

    const QString &conversationId() const { return m_conversationId; }
    const QList<ChatMessage> &messages() const { return m_messages; }
    bool e2eReady() const { return m_e2eReady; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    // The error is that a send stopped at a changed device of the peer: the trust
    // panel is where the user looks at it and confirms it.
    bool staleDevice() const { return m_staleDevice; }
    ConnectionEmblemState emblemState() const { return m_emblemState; }
    std::optional<qint64> pinnedSeq() const { return m_pinnedSeq; }
    std::optional<qint64> disappearingTtl() const { return m_disappearingTtl; }
    std::optional<qint64> springSeq() const { return m_springSeq; }
    const std::optional<ChatMessage> &replyTo() const { return m_replyTo; }
    qint64 peerReadSeq() const { return m_peerReadSeq; }
    bool peerTyping() const { return m_peerTyping; }
    bool speechAvailable() const { return m_speechAvailable; }
    const QString &composerText() const { return m_composerText; }
    const QHash<qint64, QString> &messageIds() const { return m_messageIds; }
    bool hasOlder() const { return m_hasOlder; }
    bool atBottom() const { return m_atBottom; }
    bool isClosed() const { return m_closed; }
    bool isOwnMessageRead(const ChatMessage &m) const { return m.isMine && m.seq <= m_peerReadSeq; }
    // The index of the shown message with this seq, or -1.
    int slotOf(qint64 seq) const;
    // The highest seq shown, or 0.
    qint64 newestSeq() const;

    // --- changes
    void setE2eReady(bool ready) { m_e2eReady = ready; }
    void setLoading(bool loading) { m_loading = loading; }
    void setError(const QString &text);
    void setStaleDeviceError(const QString &text);
    // Drops the error when it is the changed-device one (the devices are reachable again).
    void clearStaleDeviceError();
    void setEmblemState(ConnectionEmblemState state) { m_emblemState = state; }
    void setPinnedSeq(std::optional<qint64> seq) { m_pinnedSeq = seq; }
    void setDisappearingTtl(std::optional<qint64> ttl) { m_disappearingTtl = ttl; }
    void setSpringSeq(std::optional<qint64> seq) { m_springSeq = seq; }
    void setReplyTo(std::optional<ChatMessage> message) { m_replyTo = std::move(message); }
    // Also marks each own message read up to it.
    void setPeerReadSeq(qint64 seq);
    void setPeerTyping(bool typing) { m_peerTyping = typing; }
    void setSpeechAvailable(bool available) { m_speechAvailable = available; }
    // The composer's text as the view has it (no signal), or as this side puts it
    // there (`composerTextReplaced`).
    void setComposerText(const QString &text) { m_composerText = text; }
    void replaceComposerText(const QString &text);
    void setHasOlder(bool hasOlder) { m_hasOlder = hasOlder; }
    void setAtBottom(bool atBottom) { m_atBottom = atBottom; }
    void rememberMessageId(qint64 seq, const QString &id) { m_messageIds.insert(seq, id); }
    // Merges by seq (a shown message wins unless the incoming copy is deleted);
    // `replace` keeps only the incoming ones.
    void mergeIncoming(const QList<ChatMessage> &incoming, bool replace = false);
    // Incoming messages replace shown ones with the same seq (a fresh server view of
    // flags and edits).
    void mergeOverriding(const QList<ChatMessage> &incoming);
    // Changes the shown message with this seq (quietly); false when none is shown.
    bool changeMessage(qint64 seq, const std::function<void(ChatMessage &)> &change);
    // Puts a message back as it was, when it is still shown (quietly).
    void restoreMessage(const ChatMessage &before);
    // Drops the shown messages for which `gone` holds (quietly).
    void dropMessages(const std::function<bool(const ChatMessage &)> &gone);
    // No more signals: the view is going.
    void close() { m_closed = true; }
    void notify();

    void requestScrollToBottom();
    void requestScrollToSeq(qint64 seq);
    void requestSnack(const QString &text, int durationMs);

signals:
    void changed();
    void scrollToBottomRequested();
    void scrollToSeqRequested(qint64 seq);
    void composerTextReplaced(const QString &text);
    void snackRequested(const QString &text, int durationMs);

private:
    QString m_conversationId;
    QList<ChatMessage> m_messages;
    bool m_e2eReady = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_staleDevice = false;
    ConnectionEmblemState m_emblemState = ConnectionEmblemState::Forming;
    std::optional<qint64> m_springSeq;
    std::optional<ChatMessage> m_replyTo;
    std::optional<qint64> m_pinnedSeq;
    std::optional<qint64> m_disappearingTtl;
    bool m_speechAvailable = false;
    QString m_composerText;
    QHash<qint64, QString> m_messageIds;
    qint64 m_peerReadSeq = 0;
    bool m_peerTyping = false;
    bool m_atBottom = true;
    bool m_hasOlder = false;
    bool m_closed = false;
};

} // namespace velto
