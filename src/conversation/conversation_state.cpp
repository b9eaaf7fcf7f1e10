/*
 * Keeps the messages and view flags of one open conversation and turns changes into signals for
 * the view, unless the view has closed it. Lookups scan the message list by seq. Merges go through
 * mergeBySeq and tell the view at once. Changes to single messages, restores and drops stay quiet,
 * so a caller can make several of them and then call notify once. Each error setter records
 * whether the error is the changed-device kind, so that clearStaleDeviceError removes only that
 * kind.
 */
#include "conversation/conversation_state.h"

#include "messaging/merge_by_seq.h"

#include <QSet>
#include <algorithm>

namespace velto {

ConversationState::ConversationState(QString conversationId, QObject *parent)
    : QObject(parent), m_conversationId(std::move(conversationId))
{}

int ConversationState::slotOf(qint64 seq) const
{
    // A linear scan: the list is not indexed by seq, so each lookup costs one pass over the shown
    // messages.
    for (int i = 0; i < m_messages.size(); ++i)
        if (m_messages[i].seq == seq)
            return i;
    return -1;
}

qint64 ConversationState::newestSeq() const
{
    // Starting at 0 makes an empty list give 0, and seqs below 0 never win.
    qint64 newest = 0;
    for (const ChatMessage &m : m_messages)
        newest = std::max(newest, m.seq);
    return newest;
}

void ConversationState::notify()
{
    if (!m_closed)
        emit changed();
}

void ConversationState::setError(const QString &text)
{
    m_error = text;
    // A plain error clears the flag, so a later clearStaleDeviceError leaves this error in place.
    m_staleDevice = false;
    notify();
}

void ConversationState::setStaleDeviceError(const QString &text)
{
    m_error = text;
    m_staleDevice = true;
    notify();
}

void ConversationState::clearStaleDeviceError()
{
    if (!m_staleDevice)
        return;
    m_error.reset();
    m_staleDevice = false;
    notify();
}

void ConversationState::setPeerReadSeq(qint64 seq)
{
    m_peerReadSeq = seq;
    // Every message is worked out again, so a lower seq also unmarks. With own messages 3, 5 and 7
    // and seq 5, messages 3 and 5 are read and 7 is not. Messages from the peer always end up
    // false. No signal is sent here.
    for (ChatMessage &m : m_messages)
        m.isRead = m.isMine && m.seq <= seq;
}

void ConversationState::replaceComposerText(const QString &text)
{
    m_composerText = text;
    emit composerTextReplaced(text);
}

void ConversationState::mergeIncoming(const QList<ChatMessage> &incoming, bool replace)
{
    m_messages = mergeBySeq(m_messages, incoming, replace);
    notify();
}

void ConversationState::mergeOverriding(const QList<ChatMessage> &incoming)
{
    // Shown copies under an incoming seq are dropped first, so the incoming copy wins whatever
    // rule mergeBySeq applies between two copies.
    QSet<qint64> seqs;
    for (const ChatMessage &m : incoming)
        seqs.insert(m.seq);
    QList<ChatMessage> kept;
    for (const ChatMessage &m : std::as_const(m_messages))
        if (!seqs.contains(m.seq))
            kept.append(m);
    m_messages = mergeBySeq(kept, incoming);
    notify();
}

bool ConversationState::changeMessage(qint64 seq, const std::function<void(ChatMessage &)> &change)
{
    const int slot = slotOf(seq);
    if (slot < 0)
        return false;
    change(m_messages[slot]);
    return true;
}

void ConversationState::restoreMessage(const ChatMessage &before)
{
    // Does nothing when the message was dropped in the meantime.
    if (const int slot = slotOf(before.seq); slot >= 0)
        m_messages[slot] = before;
}

void ConversationState::dropMessages(const std::function<bool(const ChatMessage &)> &gone)
{
    // remove_if keeps the order of the messages that stay.
    m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(), gone), m_messages.end());
}

void ConversationState::requestScrollToBottom()
{
    if (!m_closed)
        emit scrollToBottomRequested();
}

void ConversationState::requestScrollToSeq(qint64 seq)
{
    if (!m_closed)
        emit scrollToSeqRequested(seq);
}

void ConversationState::requestSnack(const QString &text, int durationMs)
{
    if (!m_closed)
        emit snackRequested(text, durationMs);
}

} // namespace velto
