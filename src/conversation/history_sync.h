#pragma once
// The history of one conversation, kept in step with the server: the kept rows
// first (also offline), then the newest page and whatever lies between it and the
// kept ones, older pages on demand, and live pulls after delivery hints. Items are
// decrypted once (as the peer's, else as a copy from the own other device), kept
// sealed before the session state that opened them is saved, and shown through
// the message kinds. It also keeps the chat list's preview, the read marker and the
// peer's read position. One history operation (load, pull, older page) runs at a
// time.
#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"
#include "conversation/conversation_events.h"
#include "foundation/serial_gate.h"

#include <QList>
#include <QObject>
#include <QCoroTask>

namespace velto {

// The search sheet's filter: not deleted, text containing the trimmed, lower-cased
// query, newest first; nothing for a blank query.
QList<ChatMessage> filterSearch(const QList<ChatMessage> &corpus, const QString &query);

class HistorySync : public QObject {
    Q_OBJECT
public:
    // Rows of kept history shown at once and read per older page.
    static constexpr int kKeptPage = 200;
    static constexpr qint64 kPullDebounceMs = 150;

    HistorySync(ConversationSession &session, ConversationState &state, QObject *parent = nullptr);

    QCoro::Task<> loadMessages();
    QCoro::Task<> pullAfterCursor();
    // The next older rows: kept ones first, then the server's older pages.
    QCoro::Task<> loadOlder();
    // Pulls once no hint came for a while, unless the message is shown already.
    void onDeliveredHint(const MessageDeliveredEvent &event);
    QCoro::Task<> refreshReadState();
    // Writes the chat list's preview of the newest shown message.
    void writeLastMessageCache();
    // Deletes on the server still owed (viewed view-once photos), tried again.
    QCoro::Task<> retryPendingDeletes();
    // What the search sheet searches: the kept history and the shown messages.
    QCoro::Task<QList<ChatMessage>> searchCorpus();
    // Search through the whole kept history on its worker, newest first.
    QCoro::Task<QList<ChatMessage>> search(QString query);
    // Stops the pull timer; work already started runs to its end.
    void close();

private:
    QCoro::Task<> loadLocked();
    QCoro::Task<> pullLocked();
    QCoro::Task<QList<ChatMessage>> processItems(QList<MessageEnvelopeItem> items, bool dropMissingInRange);
    void markNewestRead();
    ChatMessage fromKept(const KeptMessage &kept) const;
    ChatMessage decoded(const QByteArray &plaintext) const;

    ConversationSession &m_session;
    ConversationState &m_state;
    ClockTimer m_pullDebounce;
    bool m_pullQueued = false;
    SerialGate m_historyGate;
};

} // namespace velto
