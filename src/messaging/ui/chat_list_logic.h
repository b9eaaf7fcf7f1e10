#pragma once
// The chat list's rules without widgets: which conversations show and in what
// order, the archived count, the texts of a row and the relative time.
#include "core/auth_session.h"
#include "messaging/chat_folders.h"
#include "messaging/conversation_records.h"
#include "messaging/last_message_cache.h"
#include "messaging/local_conv_store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace velto {

struct ChatListRows {
    QList<int> visible; // indices into the list, pinned first, each group in list order
    int archivedCount = 0;

    bool operator==(const ChatListRows &) const = default;
};

// Visible: neither archived on the service nor on this device, and in the selected
// folder when one is selected; pinned ones first, otherwise in the list's order.
// The archived count is over the whole list, whatever the folder.
ChatListRows chatListRows(const QList<ConversationListItem> &items, const LocalConvState &local,
                          const std::optional<ChatFolder> &selectedFolder);

// The same rule over flags already known per item (what a model that keeps an index
// of its items recomputes with, without hashing every id again).
enum ChatListFlag : quint8 { ArchivedHere = 1, Pinned = 2, InFolder = 4 };
ChatListRows chatListRowsFromFlags(const QList<ConversationListItem> &items, const QList<quint8> &flags,
                                   bool folderSelected);

// Archived on the service or on this device.
bool isArchivedItem(const ConversationListItem &item, const LocalConvState &local);

// "방금", "N분 전", "N시간 전", "어제", "N일 전" for an ISO 8601 time against `now`,
// in whole units truncated toward zero; a time in the future is "방금", text that
// does not parse gives an empty text.
QString formatRelativeTime(const QString &isoTime, const QDateTime &now);
// The two halves of it, for callers that parse a time once and show it often: the
// instant in milliseconds since the epoch (none when the text does not parse), and
// its relative text.
std::optional<qint64> parseIsoTime(const QString &isoTime);
QString formatRelativeTime(std::optional<qint64> atMs, const QDateTime &now);

// A row's label: the non-empty alias, else "새 그룹" for a group, else "새 대화".
QString convLabel(const ConversationListItem &item, const QHash<QString, QString> &aliases);
// An archive row's label: the non-empty alias, else "그룹 " or "대화 " and the id
// cut to its first 8 characters.
QString archiveConvLabel(const ConversationListItem &item, const QHash<QString, QString> &aliases);
// The preview line: "새 대화" without a cached text, "나: " before the user's own.
QString previewText(const std::optional<LastMessage> &cached);

// "/work/messages" in the work space, "/messages" otherwise.
QString messagesBasePath(VeltoSpace space);
// Where a row of the list opens its conversation (the id percent-encoded).
QString conversationPath(VeltoSpace space, const QString &conversationId);

} // namespace velto
