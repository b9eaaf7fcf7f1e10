/*
 * Queues texts per conversation id; `take` removes and returns the whole list, so a second `take`
 * gets an empty list.
 */
#include "conversation/opening_messages.h"

namespace velto {

void OpeningMessages::hand(const QString &conversationId, const QString &text)
{
    if (conversationId.isEmpty() || text.trimmed().isEmpty())
        return;
    m_waiting[conversationId].append(text);
}

QStringList OpeningMessages::take(const QString &conversationId) { return m_waiting.take(conversationId); }

} // namespace velto
