#pragma once
// What a person does to the messages of one conversation. Edit, delete, pin and
// react change the screen at once and the server second, and come back when the
// server refuses (OptimisticUpdate); report, block, rename, the view-once viewer and
// the disappearing timer wait for their answer.
#include "conversation/conversation_session.h"
#include "conversation/conversation_state.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QCoroTask>
#include <optional>

namespace velto {

// The entries of a message's context menu, in order.
enum class MessageMenuEntry { Reply, Forward, Edit, Pin, Unpin, Delete, Report, Block };
QList<MessageMenuEntry> messageMenuEntries(const ChatMessage &message, std::optional<qint64> pinnedSeq, bool peerKnown);

// The reactions after the user chose `emoji` on a message: a take-back when it is
// the user's present reaction, else a new or replaced one.
QList<ReactionSummary> toggledReactions(const QList<ReactionSummary> &reactions, const QString &emoji);

// The report reasons: label and code, in the order shown.
struct ReportReason {
    QString label;
    QString code;
};
const QList<ReportReason> &reportReasons();

// The disappearing-timer choices: label and seconds (0: off).
struct TimerChoice {
    QString label;
    qint64 seconds;
};
const QList<TimerChoice> &disappearingChoices();

// A conversation the forward sheet offers.
struct ForwardTarget {
    QString conversationId;
    QString label;
};

class MessageActions : public QObject {
    Q_OBJECT
public:
    MessageActions(ConversationSession &session, ConversationState &state, QObject *parent = nullptr);

    QCoro::Task<> handleEdit(ChatMessage message, QString newText);
    QCoro::Task<> handleDelete(ChatMessage message);
    QCoro::Task<> handlePin(ChatMessage message);
    QCoro::Task<> unpin();
    QCoro::Task<> handleReaction(ChatMessage message, QString emoji);
    QCoro::Task<> handleReport(ChatMessage message, QString reasonCode);
    QCoro::Task<> handleBlock();
    QCoro::Task<> rename(QString alias);
    // The other conversations of the chat list, as the forward sheet offers them.
    QList<ForwardTarget> forwardTargets() const;
    // The photo's bytes, or none (and the error strip) when it cannot be opened.
    QCoro::Task<std::optional<QByteArray>> openViewOnce(ChatMessage message);
    // After the viewer closed: the photo is gone here and on the server.
    QCoro::Task<> viewOnceClosed(ChatMessage message);
    QCoro::Task<> setDisappearing(qint64 seconds);
    // The timer last set here for this conversation, as this device keeps it: the
    // conversation list does not carry it, so a reopened conversation would forget it.
    QCoro::Task<> restoreDisappearing();
    // Where the timer is kept: this prefix and the conversation id.
    static inline const QString kDisappearingPrefix = QStringLiteral("velto.disappearing.");

private:
    QCoro::Task<> sendEdit(qint64 seq, bool mine, QString text);
    QCoro::Task<> sendDelete(qint64 seq, bool mine);
    QCoro::Task<> sendPin(std::optional<qint64> seq);
    QCoro::Task<> sendReaction(qint64 seq, QString emoji, bool takeBack);

    ConversationSession &m_session;
    ConversationState &m_state;
    // A timer set in this screen wins over a kept one that loads later.
    bool m_disappearingSet = false;
};

} // namespace velto
