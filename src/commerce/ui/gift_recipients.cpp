#include "commerce/ui/gift_recipients.h"

#include "core/login_scope.h"
#include "messaging/conversation_aliases.h"
#include "messaging/conversations_api_service.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/chat_list_logic.h"
#include "messaging/ui/people_text.h"

#include <QSet>
#include <climits>
#include <algorithm>

namespace velto {

QList<GiftRecipient> giftRecipientsFrom(const QList<ConversationListItem> &conversations,
                                        const QHash<QString, QString> &peers, const QList<ContactEntry> &contacts,
                                        const QHash<QString, QString> &aliases, const QString &myAccountId)
{
    QHash<QString, const ContactEntry *> contactById;
    for (const ContactEntry &contact : contacts)
        contactById.insert(contact.accountId, &contact);

    QList<const ConversationListItem *> direct;
    for (const ConversationListItem &item : conversations)
        if (item.type == QLatin1String("direct") && peers.contains(item.conversationId))
            direct.append(&item);
    // Newest first; a time that does not parse goes last, in the list's order.
    std::stable_sort(direct.begin(), direct.end(), [](const ConversationListItem *a, const ConversationListItem *b) {
        return parseIsoTime(a->lastActivityAt).value_or(LLONG_MIN) >
               parseIsoTime(b->lastActivityAt).value_or(LLONG_MIN);
    });

    QList<GiftRecipient> out;
    QSet<QString> seen{myAccountId};
    for (const ConversationListItem *item : direct) {
        const QString peer = peers.value(item->conversationId);
        if (peer.isEmpty() || seen.contains(peer))
            continue;
        const ContactEntry *contact = contactById.value(peer);
        if (contact && contact->blocked)
            continue;
        seen.insert(peer);
        QString name = aliases.value(item->conversationId).trimmed();
        if (name.isEmpty())
            name = contactDisplayName(peer, contact ? contact->username : std::nullopt);
        out.append({peer, name});
    }
    for (const ContactEntry &contact : contacts) {
        if (contact.blocked || seen.contains(contact.accountId))
            continue;
        seen.insert(contact.accountId);
        out.append({contact.accountId, contactDisplayName(contact.accountId, contact.username)});
    }
    return out;
}

QCoro::Task<QList<GiftRecipient>> loadGiftRecipients(AppContainer &c)
{
    const QString me = activeLoginProvider(c).value().accountId;
    const QHash<QString, QString> aliases = aliasProvider(c).value();
    const std::shared_ptr<ConversationsApiService> conversationsApi = conversationsApiServiceProvider(c);
    const std::shared_ptr<ContactsApiService> contactsApi = contactsApiServiceProvider(c);
    const QList<ConversationListItem> conversations = co_await conversationsApi->listConversations();
    QHash<QString, QString> peers;
    for (const ConversationListItem &item : conversations) {
        if (item.type != QLatin1String("direct"))
            continue;
        const QList<QString> members = co_await conversationsApi->fetchMemberAccountIds(item.conversationId);
        QStringList others;
        for (const QString &member : members)
            if (member != me)
                others.append(member);
        if (others.size() == 1)
            peers.insert(item.conversationId, others.first());
    }
    const QList<ContactEntry> contacts = co_await contactsApi->listContacts();
    co_return giftRecipientsFrom(conversations, peers, contacts, aliases, me);
}

QList<GiftRecipient> filterGiftRecipients(const QList<GiftRecipient> &all, const QString &query)
{
    const QString needle = query.toLower();
    if (needle.isEmpty())
        return all;
    QList<GiftRecipient> out;
    for (const GiftRecipient &r : all)
        if (r.name.toLower().contains(needle))
            out.append(r);
    return out;
}

} // namespace velto
