#pragma once
// Who a gift can go to: the people of the active space, the peers of its one-to-one
// conversations first (newest conversation first), then the contacts not already
// listed. A conversation's peer goes by the conversation's alias when the user gave
// one, else by the contact's name, else by the short account id.
#include "foundation/app_container.h"
#include "messaging/contacts_api_service.h"
#include "messaging/conversation_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QCoroTask>

namespace velto {

struct GiftRecipient {
    QString accountId;
    QString name;

    bool operator==(const GiftRecipient &) const = default;
};

// The rule over lists already fetched: `peers` maps a conversation id to its other
// member; conversations without one (groups, note-to-self) are skipped, and so are
// blocked contacts and the user's own account.
QList<GiftRecipient> giftRecipientsFrom(const QList<ConversationListItem> &conversations,
                                        const QHash<QString, QString> &peers, const QList<ContactEntry> &contacts,
                                        const QHash<QString, QString> &aliases, const QString &myAccountId);

// Fetches the conversations, the members of the direct ones and the contacts as the
// active login, and applies the rule. Failures reach the caller.
QCoro::Task<QList<GiftRecipient>> loadGiftRecipients(AppContainer &c);

// Entries whose name, lower-cased, contains `query` lower-cased (all for an empty query).
QList<GiftRecipient> filterGiftRecipients(const QList<GiftRecipient> &all, const QString &query);

} // namespace velto
