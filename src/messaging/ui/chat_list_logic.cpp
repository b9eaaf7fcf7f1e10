/*
 * Holds the chat list's pure rules: which conversations are archived, which rows show and in what
 * order, how times, labels and previews read, and which route opens a conversation. chatListRows
 * turns the local archive, pin and folder sets into one flag byte per item and passes them to
 * chatListRowsFromFlags, which does the filtering and ordering.
 */
#include "messaging/ui/chat_list_logic.h"

#include "messaging/ui/chat_list_texts.h"

#include <QSet>
#include <QUrl>

namespace velto {

namespace {

QSet<QString> toSet(const QStringList &ids) { return QSet<QString>(ids.begin(), ids.end()); }

} // namespace

bool isArchivedItem(const ConversationListItem &item, const LocalConvState &local)
{
    return item.isArchived || local.archived.contains(item.conversationId);
}

ChatListRows chatListRows(const QList<ConversationListItem> &items, const LocalConvState &local,
                          const std::optional<ChatFolder> &selectedFolder)
{
    // The id lists are turned into sets so each item's lookups are hash lookups rather than list
    // scans.
    const QSet<QString> archived = toSet(local.archived);
    const QSet<QString> pinned = toSet(local.pinned);
    std::optional<QSet<QString>> folder;
    if (selectedFolder)
        folder = toSet(selectedFolder->conversationIds);
    // flags holds one entry per item, in the items' order; chatListRowsFromFlags reads them by the
    // same index.
    QList<quint8> flags(items.size(), 0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString &id = items[i].conversationId;
        flags[i] = (archived.contains(id) ? ArchivedHere : 0) | (pinned.contains(id) ? Pinned : 0) |
                   (folder && folder->contains(id) ? InFolder : 0);
    }
    return chatListRowsFromFlags(items, flags, selectedFolder.has_value());
}

// Returns row indexes into items. An archived item is only counted, whether the service or this
// device archived it, and it is counted before the folder filter, so archivedCount includes
// archived items outside the selected folder. Example: items A pinned, B, C pinned and D archived
// here give visible [0, 2, 1] and archivedCount 1.
ChatListRows chatListRowsFromFlags(const QList<ConversationListItem> &items, const QList<quint8> &flags,
                                   bool folderSelected)
{
    ChatListRows out;
    QList<int> rest;
    out.visible.reserve(items.size());
    rest.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        const quint8 f = flags[i];
        if (items[i].isArchived || (f & ArchivedHere)) {
            ++out.archivedCount;
            continue;
        }
        if (folderSelected && !(f & InFolder))
            continue;
        // A stable partition: pinned first, each group in the list's order.
        if (f & Pinned)
            out.visible.append(i);
        else
            rest.append(i);
    }
    out.visible.append(rest);
    return out;
}

std::optional<qint64> parseIsoTime(const QString &isoTime)
{
    // The millisecond form is tried first, with plain ISO as the fallback; text that neither
    // accepts gives no time.
    QDateTime at = QDateTime::fromString(isoTime, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(isoTime, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch(); // a text without a zone is local time
}

QString formatRelativeTime(std::optional<qint64> atMs, const QDateTime &now)
{
    if (!atMs)
        return {};
    // A time in the future gives a negative difference, which shows as "just now". Example: 90
    // minutes ago gives minutes 90 and hours 1, so hours-ago with 1; 47 hours gives days 1, so
    // "yesterday".
    const qint64 ms = now.toMSecsSinceEpoch() - *atMs;
    const qint64 minutes = ms / 60000; // truncated toward zero
    if (minutes < 1)
        return chat_list_text::justNow();
    const qint64 hours = minutes / 60;
    if (hours < 1)
        return chat_list_text::minutesAgo(minutes);
    const qint64 days = hours / 24;
    if (days < 1)
        return chat_list_text::hoursAgo(hours);
    if (days == 1)
        return chat_list_text::yesterday();
    return chat_list_text::daysAgo(days);
}

QString formatRelativeTime(const QString &isoTime, const QDateTime &now)
{
    return formatRelativeTime(parseIsoTime(isoTime), now);
}

QString convLabel(const ConversationListItem &item, const QHash<QString, QString> &aliases)
{
    // An empty alias counts as none, so the label falls back to the group or conversation text.
    const QString alias = aliases.value(item.conversationId);
    if (!alias.isEmpty())
        return alias;
    return item.type == QLatin1String("group") ? chat_list_text::newGroup() : chat_list_text::newConversation();
}

QString archiveConvLabel(const ConversationListItem &item, const QHash<QString, QString> &aliases)
{
    const QString alias = aliases.value(item.conversationId);
    if (!alias.isEmpty())
        return alias;
    // Without an alias, the archive label ends with the first 8 characters of the id, or fewer for
    // a shorter id, so unnamed rows stay apart.
    const QString id = item.conversationId.left(8);
    return (item.type == QLatin1String("group") ? chat_list_text::archiveGroup()
                                                : chat_list_text::archiveConversation()) +
           id;
}

QString previewText(const std::optional<LastMessage> &cached)
{
    // A missing cache entry and an empty preview both show the new-conversation text.
    if (!cached || cached->p.isEmpty())
        return chat_list_text::newConversation();
    // m marks the message as the user's own and adds the mine prefix to the preview.
    return cached->m ? chat_list_text::mine() + cached->p : cached->p;
}

QString messagesBasePath(VeltoSpace space)
{
    return space == VeltoSpace::Work ? QStringLiteral("/work/messages") : QStringLiteral("/messages");
}

QString conversationPath(VeltoSpace space, const QString &conversationId)
{
    // The id comes from the service: encoded, it stays one path segment, so an id
    // holding "/", "?" or "#" cannot lead to another route.
    return messagesBasePath(space) + QStringLiteral("/chat/") +
           QString::fromLatin1(QUrl::toPercentEncoding(conversationId));
}

} // namespace velto
