#pragma once
// Conversation endpoints of the fake service, with the service's checks. Only
// members reach a conversation (others get 404 "conversation_not_found"); the
// caller's device is the one its token names (see fake_prekeys.h).
//   GET    /v1/conversations?limit=n              the bearer's conversations, newest activity first
//   POST   /v1/conversations                      {"type": "direct", "recipient_account_id"};
//                                                 asking again gives the same conversation
//   POST   /v1/conversations/self                 the bearer's note-to-self conversation
//   GET    /v1/conversations/:id/messages         ?limit&direction=before|after&cursor: newest first;
//                                                 each device sees only the ciphertext addressed to it
//   POST   /v1/conversations/:id/messages         one envelope per device of the members; refused
//                                                 (422) for unknown or mistyped keys, padded or bad
//                                                 base64url, a "ciphertext_type" other than 1 or 3,
//                                                 a device of no member or a device named twice.
//                                                 The other members' sockets get "message_delivered".
//   PATCH  /v1/conversations/:id/messages/:seq    new envelopes; the sender only (403 "not_sender")
//   DELETE /v1/conversations/:id/messages/:seq    any member (403 "not_sender" for others' messages
//                                                 while `refuseDeletingOthers` is set)
//   POST   /v1/conversations/:id/messages/:mid/report   a "franking" object is checked with
//                                                 HMAC-SHA-256 against the stored tag (422 "franking_invalid")
//   POST   /v1/conversations/:id/messages/:seq/reactions  {"emoji"}: one reaction per account
//   DELETE /v1/conversations/:id/messages/:seq/reactions  removes the bearer's reaction
//                                                 A send, an edit, a delete and a reaction (given or
//                                                 taken back) give every member device but the
//                                                 caller's a "message_delivered" hint with the seq.
//   GET    /v1/conversations/:id/read-state       each member's last read sequence
//   POST   /v1/conversations/:id/read             {"seq"}: read state only grows
//   PUT    /v1/conversations/:id/pin              {"seq": n or null}: n must name a message
//   PUT    /v1/conversations/:id/disappearing     {"ttl_seconds": n or null}
//   GET    /v1/conversations/:id/members          the members; a body set in
//                                                 FakeConversationMembers is answered as it is
// Tests reach the state through `service.state<FakeConversations>()`.
#include "foundation/json.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

namespace velto::test {

class FakeService;

struct FakeEnvelope {
    QString ciphertext; // unpadded base64url, as posted
    int type = 1;
};

struct FakeMessage {
    QString messageId;
    qint64 seq = 0;
    QString senderAccountId;
    QString senderDeviceId;
    QString clientMessageId;
    QString createdAt;
    QMap<QString, FakeEnvelope> envelopes; // by recipient device id
    QString frankTag;                      // unpadded base64url, empty when none
    bool isDeleted = false;
    std::optional<QString> editedAt;
    QMap<QString, QString> reactions; // account id -> emoji
};

struct FakeConversation {
    QString conversationId;
    QString type; // "direct", "self", "group"
    QString createdAt;
    QString lastActivityAt;
    QStringList members; // account ids
    std::deque<FakeMessage> messages;
    qint64 nextSeq = 1;
    QHash<QString, qint64> readSeq; // account id -> last read sequence
    std::optional<qint64> pinnedSeq;
    std::optional<qint64> ttlSeconds;
    // Roles of group members by account id ("owner", "admin", ...); a member not
    // listed is "admin" when it is the first of the group, else "member".
    QHash<QString, QString> roles;
    bool isArchived = false; // listed as archived by the service (a test hook)

    FakeMessage *bySeq(qint64 seq);
    FakeMessage *byMessageId(const QString &messageId);
    qint64 lastSeq() const { return messages.empty() ? 0 : messages.back().seq; }
};

struct FakeReport {
    QString conversationId;
    QString messageId;
    QString reporterAccountId;
    Json body;
};

struct FakeConversations {
    std::deque<FakeConversation> conversations;
    QList<FakeReport> reports;
    bool refuseDeletingOthers = false;
    int nextId = 1;

    FakeConversation *byId(const QString &conversationId);
    // A group of the given members (a test hook: the service has no route for it).
    FakeConversation &addGroup(const QStringList &members);
    // A group whose members have the given roles (account id -> role), in `members` order.
    FakeConversation &addGroup(const QStringList &members, const QHash<QString, QString> &roles);
};

// The bodies that the members route answers as they are, by conversation id (null,
// lists of anything); conversations not listed answer their real members.
struct FakeConversationMembers {
    QHash<QString, Json> byConversation;
};

// The device ids of an account: the one it registered and those added for it.
QStringList fakeDevicesOf(FakeService &service, const QString &accountId);

} // namespace velto::test
