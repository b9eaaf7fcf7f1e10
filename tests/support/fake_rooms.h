#pragma once
// Community-room endpoints of the fake service (under /v1/rooms), over rooms that
// tests create through the API or add here. Every route needs a known bearer; the
// caller acts as its account's space (`spaceId`, else the account id). A room has a
// category, an entry mode ("open", "password", "approval", "invite"), a minimum tier
// and members with tier, alias and role ("owner", "admin", "member").
//   GET    /rooms                     q, category, sort ("popular", "new", "trust"), limit
//   POST   /rooms                     creates; the caller is the owner; answers the
//                                     invite link ("velto://openchat/preview/<id>?invite=<token>")
//                                     and the admin code
//   GET    /rooms/:id, /preview       the room; its preview (the 5 newest texts)
//   POST   /rooms/:id/join            refusals by "detail": banned, tier_not_eligible (gold
//                                     without a gold verification), trust_tier_too_low,
//                                     password_required, password_invalid (key "password"),
//                                     invite_required (key "invite_token"); an approval room
//                                     answers "pending_approval"
//   members, join requests, slow mode (429 with "retry-after" on REST sends),
//   announcement, alias, messages (seqs grow; newest first, "cursor", "subchannel",
//   at most 100), reports, takedowns (`is_moderated`), polls, topics, flagged messages.
// A websocket "room_message" from a member is stored like a REST send and every
// message goes to the members' sockets as "room_fanout".
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace velto::test {

class FakeService;

struct FakeRoomMember {
    QString accountId;
    QString spaceId;
    QString tier = QStringLiteral("incognito");
    std::optional<QString> alias;
    QString role = QStringLiteral("member");
    qint64 messageCount = 0;
    qint64 mutedUntilMs = 0;
    int warnings = 0;
};

struct FakeRoomMessage {
    QString messageId;
    qint64 seq = 0;
    QString senderAccountId;
    QString senderSpaceId;
    QString tier;
    QString role;
    QString content; // base64, as sent
    QString createdAt;
    bool moderated = false;
    std::optional<QString> subchannelId;
};

struct FakePoll {
    QString pollId;
    QString creatorSpaceId;
    QString question;
    bool multiChoice = false;
    bool closed = false;
    QList<QPair<QString, QString>> options;   // option id, text
    QHash<QString, QStringList> votesBySpace; // space id -> option ids
    QString createdAt;
};

struct FakeRoom {
    QString roomId;
    QString title;
    QString topic;
    QString category = QStringLiteral("general");
    QString visibility = QStringLiteral("public");
    QString entryMode = QStringLiteral("open");
    QString password;
    QString minTier = QStringLiteral("incognito");
    QString inviteToken;
    QString adminCode;
    std::optional<QString> announcement;
    qint64 slowModeSeconds = 0;
    QString createdAt;
    std::deque<FakeRoomMember> members;
    QSet<QString> bannedSpaces;
    QList<Json> joinRequests; // {"space_id", "account_id", "trust_label", "join_message", "requested_at"}
    std::deque<FakeRoomMessage> messages;
    std::deque<FakePoll> polls;
    QList<QPair<QString, QString>> subchannels; // id, name
    QList<Json> reports;
    QList<Json> flagged;
    QHash<QString, qint64> lastSentMs; // by space id
    // A test's own "retry-after" for slow-mode refusals (empty: the header is left out).
    std::optional<QByteArray> retryAfterHeader;
    qint64 nextSeq = 1;

    FakeRoomMember *member(const QString &spaceId);
    bool isHost(const QString &spaceId);
};

struct FakeRooms {
    std::deque<FakeRoom> rooms;
    int nextId = 1;

    FakeRoom *byId(const QString &roomId);
    // Adds a stored message as if `spaceId` (a member) had sent it; answers it.
    FakeRoomMessage &addMessage(FakeRoom &room, const FakeRoomMember &sender, const QString &base64Content,
                                std::optional<QString> subchannelId = std::nullopt);
    // The rule filter's verdict on a message: a pending flagged item.
    QString flag(const QString &roomId, const QString &messageId, const QString &ruleCode = QStringLiteral("profanity"),
                 const QString &terms = QStringLiteral("x"));
    QString newId(const char *prefix) { return QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(nextId++); }
};

} // namespace velto::test
