#pragma once
// Texts that another screen wrote for a conversation before it opened (the answer
// to a letter, which the service turned into this conversation): the service never
// reads a conversation's messages, so the answering device itself sends them as
// the conversation's first messages once it can. Each text is handed out once:
// the conversation that takes it sends it, and a send that fails puts it into
// that conversation's composer like any other failed text.
#include <QHash>
#include <QString>
#include <QStringList>

namespace velto {

class OpeningMessages {
public:
    // Texts of only white space are dropped; several texts for one conversation
    // keep their order.
    void hand(const QString &conversationId, const QString &text);
    // The texts waiting for the conversation, oldest first; none afterwards.
    QStringList take(const QString &conversationId);

private:
    QHash<QString, QStringList> m_waiting;
};

} // namespace velto
