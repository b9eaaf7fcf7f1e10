#pragma once
// The history of one conversation, kept in step with the server: the kept rows
// first (also offline), then the newest page and whatever lies between it and the
// kept ones, older pages on demand, and live pulls after delivery hints. Items are
// decrypted once (as the peer's, else as a copy from the own other device), kept
// sealed before the session state that opened them is saved, and shown through
// the message kinds. It also keeps the chat list's preview, the read marker and the
// peer's read position, and learns from the others' messages whether they share
// their reading (which an ambient device waits for before it sends its own). One
// history operation (load, pull, older page) runs at a time.
#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"
#include "conversation/conversation_events.h"
#include "foundation/serial_gate.h"
#include "messaging/conversations_api_service.h"

#include <QList>
#include <QObject>
#include <QCoroTask>
#include <optional>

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
    // Requests of one page spent looking for a message too large to load.
    static constexpr int kTooLargeProbes = 16;
    // What shows in place of a message too large to load.
    static inline const QString kTooLargeText = QStringLiteral("메시지가 너무 커서 불러오지 못했어요");

    HistorySync(ConversationSession &session, ConversationState &state, QObject *parent = nullptr);

    QCoro::Task<> loadMessages();
    QCoro::Task<> pullAfterCursor();
    // The next older rows: kept ones first, then the server's older pages.
    QCoro::Task<> loadOlder();
    // Pulls once no hint came for a while. A hint for a shown message says that it
    // changed (edited, deleted, reacted to): the pull reads it, and what follows it,
    // again and shows them as they are now.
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
    // Up to a page of the server's history from `cursor` in `direction`. A reply
    // over the service's size limit is asked for again in smaller pieces, so that one
    // peer's huge messages never keep the rest from loading; a message that alone is
    // over the limit is skipped and listed in `tooLarge`.
    struct ServerPage {
        QList<MessageEnvelopeItem> items;
        QList<qint64> tooLarge;
        // As many as a whole page holds: there may be more.
        bool full() const { return items.size() + tooLarge.size() >= ConversationsApiService::kPageLimit; }
    };
    QCoro::Task<ServerPage> fetchPage(std::optional<qint64> cursor, QString direction);
    // The seq of the message that alone is over the size limit, the first one from
    // `cursor` in `direction`; none when it cannot be found in a few requests.
    QCoro::Task<std::optional<qint64>> findTooLarge(std::optional<qint64> cursor, bool after);
    // The mark shown for a message too large to load.
    static ChatMessage tooLargeMark(qint64 seq);
    QCoro::Task<QList<ChatMessage>> processItems(QList<MessageEnvelopeItem> items);
    void markNewestRead();
    // Whether another member shares their reading: said so in a message shown here
    // (kept history included, so it holds after a reopen or a restart), or their read
    // marks are seen.
    bool othersShare() const { return m_othersSaidTheyShare || m_state.peerReadSeq() > 0; }
    // Notes what the others' messages among `shown` say of their reading, and sends
    // the reading held back once one of them says that they share.
    void noteSharing(const QList<ChatMessage> &shown);
    ChatMessage fromKept(const KeptMessage &kept) const;
    ChatMessage decoded(const QByteArray &plaintext) const;

    ConversationSession &m_session;
    ConversationState &m_state;
    ClockTimer m_pullDebounce;
    bool m_pullQueued = false;
    // The oldest shown message a hint said changed, until a pull reads it again.
    std::optional<qint64> m_changedFrom;
    // The newest seq read here while the read mode held it back (ambient, before the
    // others were seen to share theirs); sent once they are.
    std::optional<qint64> m_owedReadSeq;
    // A message of another member said that they share their reading.
    bool m_othersSaidTheyShare = false;
    SerialGate m_historyGate;
};

} // namespace velto
