/*
 * Serves the conversation routes of the fake service. installConversationsFakeRoutes registers one
 * handler per route, and every handler follows the same path: callerOf turns the bearer token into
 * an account and device, memberConversation admits only members, jsonBody and readEnvelopes check
 * the body, and then the handler changes FakeConversations through service.state. Messages keep
 * one envelope per recipient device, and messageJson shows each device only its own envelope. A
 * send, edit, delete, reaction or read that moves forward reaches the other devices as a
 * "message_delivered" frame through hintMembers. Conversations and messages sit in std::deque, so
 * pointers and references to existing elements stay valid when new ones are appended.
 */
#include "fake_conversations.h"
#include <QWebSocket>

#include "fake_account.h"
#include "fake_prekeys.h"
#include "fake_service.h"
#include "foundation/codec.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <sodium.h>
#include <variant>

namespace velto::test {

// Linear scan that returns a pointer into the deque, or nullptr when no message has that seq. Seqs
// come from nextSeq, which starts at 1, so a seq of 0 or below never matches.
FakeMessage *FakeConversation::bySeq(qint64 seq)
{
    for (auto &m : messages)
        if (m.seq == seq)
            return &m;
    return nullptr;
}

// Linear scan by message id; ids have the form "msg-<conversation>-<seq>", so "msg-conv-2-5" names
// seq 5 of conv-2.
FakeMessage *FakeConversation::byMessageId(const QString &messageId)
{
    for (auto &m : messages)
        if (m.messageId == messageId)
            return &m;
    return nullptr;
}

// Linear scan that returns nullptr for an unknown id; every route that reads a conversation id
// from the path resolves it here.
FakeConversation *FakeConversations::byId(const QString &conversationId)
{
    for (auto &c : conversations)
        if (c.conversationId == conversationId)
            return &c;
    return nullptr;
}

// Shares nextId with the direct and self routes, so ids are unique across all types: with nextId
// at 3 the group becomes "conv-3" and nextId becomes 4. The member list is stored as given, with
// no checks for duplicates, emptiness or unknown accounts.
FakeConversation &FakeConversations::addGroup(const QStringList &members)
{
    FakeConversation c;
    c.conversationId = QStringLiteral("conv-%1").arg(nextId++);
    c.type = QStringLiteral("group");
    // Setting both timestamps together places a new group by its creation time in the listing
    // until a message moves lastActivityAt.
    c.createdAt = c.lastActivityAt = nowIso();
    c.members = members;
    conversations.push_back(c);
    // The reference stays valid after later push_back calls because std::deque does not move
    // existing elements when it appends at the end.
    return conversations.back();
}

// Roles are set after the plain overload has created and stored the group; the members route reads
// them and falls back to first-is-admin for any member the map does not list.
FakeConversation &FakeConversations::addGroup(const QStringList &members, const QHash<QString, QString> &roles)
{
    FakeConversation &c = addGroup(members);
    c.roles = roles;
    return c;
}

// Builds an ordered, de-duplicated list from three sources: the account's registered device, then
// its active devices from FakeAccounts, then every device holding prekeys. A prekey device is
// added whether or not FakeAccounts marks it active.
QStringList fakeDevicesOf(FakeService &service, const QString &accountId)
{
    QStringList devices;
    auto &accounts = service.state<FakeAccounts>();
    if (const FakeAccount *a = accounts.byId(accountId); a && !a->deviceId.isEmpty())
        devices << a->deviceId;
    // Runs before the loop below reads accounts.devices, so that loop sees the list as
    // syncOwnDevices leaves it.
    accounts.syncOwnDevices();
    for (const FakeDevice &d : accounts.devices)
        if (d.accountId == accountId && d.active && !d.deviceId.isEmpty() && !devices.contains(d.deviceId))
            devices << d.deviceId;
    const FakePreKeys &prekeys = service.state<FakePreKeys>();
    // value() yields an empty list for an account with no prekeys, and the loop then adds nothing.
    for (const FakeDevicePreKeys &d : prekeys.byAccount.value(accountId))
        if (!devices.contains(d.deviceId))
            devices << d.deviceId;
    return devices;
}

namespace {

// A null account means the token matched no account; every handler answers 401 in that case before
// it touches anything else.
struct Caller {
    FakeAccount *account = nullptr;
    QString deviceId;
};

// Returns a default Caller (null account) when the token is unknown. The device is the one the
// token itself names; a token that names no device falls back to the account's registered device.
Caller callerOf(FakeService &service, const FakeRequest &req)
{
    const QString token = req.bearer();
    FakeAccount *account = service.state<FakeAccounts>().byToken(token);
    if (!account)
        return {};
    const FakeDevice *device = service.state<FakeAccounts>().deviceByToken(token);
    return {account, device ? device->deviceId : account->deviceId};
}

// The seven reasons a report may give.
const QStringList kReportReasons{QStringLiteral("spam"),   QStringLiteral("harassment"), QStringLiteral("scam"),
                                 QStringLiteral("sexual"), QStringLiteral("csam"),       QStringLiteral("violence"),
                                 QStringLiteral("other")};

// The same 404 answers both a conversation that does not exist and one the caller is not a member
// of, so a non-member cannot tell the two apart.
FakeResponse notFound() { return FakeResponse::error(404, QStringLiteral("conversation_not_found")); }
FakeResponse invalid(const QString &detail) { return FakeResponse::error(422, detail); }

// The conversation when the caller is one of its members.
FakeConversation *memberConversation(FakeService &service, const FakeRequest &req, const Caller &caller)
{
    // Expects caller.account to be non-null, which each handler has already checked. The
    // conversation id comes from the ":id" path parameter.
    FakeConversation *c = service.state<FakeConversations>().byId(req.params.value(QStringLiteral("id")));
    if (!c || !c->members.contains(caller.account->accountId))
        return nullptr;
    return c;
}

// Turns a FormatError from req.json() into nullopt, so malformed JSON ends up as a 422
// "invalid_request" and never escapes the handler.
std::optional<Json> jsonBody(const FakeRequest &req)
{
    try {
        return req.json();
    } catch (const FormatError &) {
        return std::nullopt;
    }
}

// Unpadded base64url that decodes to at least one byte.
bool isUnpaddedBase64Url(const std::string &text)
{
    // An empty string is refused. The character check then rejects '=', '+', '/' and whitespace,
    // so padded or standard base64 fails here; a string that fails to decode or decodes to nothing
    // is also refused.
    if (text.empty())
        return false;
    for (char ch : text)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_'))
            return false;
    try {
        return !base64UrlDecode(qs(text)).isEmpty();
    } catch (const FormatError &) {
        return false;
    }
}

// The envelopes of a post or an edit, checked as the service checks them; a
// detail code when refused.
std::variant<QMap<QString, FakeEnvelope>, QString> readEnvelopes(FakeService &service, const FakeConversation &c,
                                                                 const Json &list)
{
    // Stops at the first failure and returns its detail code. Allowed recipients are the devices
    // of every member, the caller included, so a sender may address its own other devices. A list
    // that covers only some member devices passes the checks.
    if (!list.is_array() || list.empty())
        return QStringLiteral("invalid_envelopes");
    QSet<QString> memberDevices;
    for (const QString &member : c.members)
        for (const QString &d : fakeDevicesOf(service, member))
            memberDevices.insert(d);
    QMap<QString, FakeEnvelope> out;
    for (const Json &e : list) {
        if (!e.is_object() || !onlyKeys(e, {"recipient_device_id", "ciphertext", "ciphertext_type"}) ||
            !isText(e, "recipient_device_id") || !isText(e, "ciphertext") || !e.contains("ciphertext_type") ||
            !e["ciphertext_type"].is_number_integer())
            return QStringLiteral("invalid_envelope");
        // Checked before the type and recipient checks, so a body with several faults reports
        // "invalid_ciphertext" ahead of them.
        if (!isUnpaddedBase64Url(e["ciphertext"].get<std::string>()))
            return QStringLiteral("invalid_ciphertext");
        const qint64 type = e["ciphertext_type"].get<qint64>();
        if (type != 1 && type != 3)
            return QStringLiteral("invalid_ciphertext_type");
        // Recipient ids match exactly against fakeDevicesOf, so a device of someone outside the
        // conversation gives "unknown_recipient_device".
        const QString device = qs(e["recipient_device_id"].get<std::string>());
        if (!memberDevices.contains(device))
            return QStringLiteral("unknown_recipient_device");
        // A device named twice is refused rather than overwritten, so the first envelope for it
        // never replaces the second or the other way round.
        if (out.contains(device))
            return QStringLiteral("duplicate_recipient_device");
        // The ciphertext is stored as posted, not decoded, and is returned unchanged by
        // messageJson.
        out.insert(device, FakeEnvelope{qs(e["ciphertext"].get<std::string>()), int(type)});
    }
    return out;
}

// last_message_seq comes from lastSeq, which is 0 for a conversation with no messages. pinned_seq
// appears only while a pin is set.
Json conversationJson(const FakeConversation &c)
{
    Json j = Json::object();
    j["conversation_id"] = ss(c.conversationId);
    j["type"] = ss(c.type);
    j["last_message_seq"] = c.lastSeq();
    j["last_activity_at"] = ss(c.lastActivityAt);
    j["member_count"] = c.members.size();
    j["is_archived"] = c.isArchived;
    if (c.pinnedSeq)
        j["pinned_seq"] = *c.pinnedSeq;
    return j;
}

// space_id belongs to the caller, not the conversation: an account "a1" with no spaceId gets
// "sp-a1". The direct and self routes use this for both a new conversation and a repeated request.
Json createdJson(const FakeConversation &c, const FakeAccount &caller)
{
    Json j = Json::object();
    j["conversation_id"] = ss(c.conversationId);
    j["type"] = ss(c.type);
    j["space_id"] = ss(caller.spaceId.isEmpty() ? QStringLiteral("sp-") + caller.accountId : caller.spaceId);
    j["created_at"] = ss(c.createdAt);
    j["is_e2e"] = true;
    return j;
}

// msg_type is always "text", whatever the sender posted. ciphertext and ciphertext_type appear
// only when the message is not deleted and has an envelope for the caller's own device; a device
// left out of the envelopes gets a message without them.
Json messageJson(const FakeMessage &m, const Caller &caller)
{
    Json j = Json::object();
    j["message_id"] = ss(m.messageId);
    j["seq"] = m.seq;
    j["msg_type"] = "text";
    j["created_at"] = ss(m.createdAt);
    if (!m.isDeleted) {
        const auto it = m.envelopes.constFind(caller.deviceId);
        if (it != m.envelopes.constEnd()) {
            j["ciphertext"] = ss(it->ciphertext);
            j["ciphertext_type"] = it->type;
        }
    }
    // operator[] creates an entry starting at (0, false). Example: reactions {A:"x", B:"x", C:"y"}
    // seen by A give x with count 2 and mine true, and y with count 1 and mine false. QMap keeps
    // the emoji in key order.
    QMap<QString, std::pair<qint64, bool>> byEmoji; // emoji -> (count, mine)
    for (auto it = m.reactions.constBegin(); it != m.reactions.constEnd(); ++it) {
        auto &entry = byEmoji[it.value()];
        ++entry.first;
        entry.second = entry.second || it.key() == caller.account->accountId;
    }
    Json reactions = Json::array();
    for (auto it = byEmoji.constBegin(); it != byEmoji.constEnd(); ++it)
        reactions.push_back(Json{{"emoji", ss(it.key())}, {"count", it->first}, {"mine", it->second}});
    j["reactions"] = std::move(reactions);
    j["is_deleted"] = m.isDeleted;
    j["is_edited"] = m.editedAt.has_value();
    if (m.editedAt)
        j["edited_at"] = ss(*m.editedAt);
    return j;
}

// A missing or non-numeric ":seq" gives nullopt; the callers then treat it like an unknown message
// and answer 404 "message_not_found".
std::optional<qint64> seqParam(const FakeRequest &req)
{
    bool ok = false;
    const qint64 seq = req.params.value(QStringLiteral("seq")).toLongLong(&ok);
    return ok ? std::optional<qint64>(seq) : std::nullopt;
}

// Tells every device of the conversation's members except the caller's own that
// message `m` arrived or changed (an edit, a delete, a reaction): a "message_delivered"
// hint with its seq; a client that shows the seq reads the message again.
void hintMembers(FakeService &svc, const FakeConversation &c, const FakeMessage &m, const Caller &caller)
{
    Json hint = Json::object();
    hint["conversation_id"] = ss(c.conversationId);
    hint["seq"] = m.seq;
    hint["message_id"] = ss(m.messageId);
    hint["delivered_at"] = ss(m.createdAt);
    const QString frame = svc.wsFrame(QStringLiteral("message_delivered"), hint);
    for (const QString &member : c.members)
        if (member != caller.account->accountId)
            svc.pushToAccount(member, frame);
    // The caller's other devices hear of it too (each socket is the device its token names).
    for (QWebSocket *socket : svc.socketsOfAccount(caller.account->accountId)) {
        // A socket whose token names no device counts as the account's registered device; such a
        // socket is skipped when the caller is that same device.
        const FakeDevice *named = svc.state<FakeAccounts>().deviceByToken(svc.tokenOfSocket(socket));
        const QString device = named ? named->deviceId : caller.account->deviceId;
        if (device != caller.deviceId)
            socket->sendTextMessage(frame);
    }
}

} // namespace

// libsodium must be initialised before the report route computes an HMAC; a failure ends the
// process through qFatal. Each handler captures a raw pointer to the service, so the service has
// to outlive its routes.
void installConversationsFakeRoutes(FakeService &service)
{
    if (sodium_init() < 0)
        qFatal("libsodium failed to initialise");
    FakeService *svc = &service;

    // Lists every conversation the bearer is a member of, newest activity first, as
    // conversationJson summaries.
    service.route("GET", QStringLiteral("/v1/conversations"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        // A missing, non-numeric or non-positive limit becomes 50; there is no upper cap.
        bool ok = false;
        int limit = req.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0)
            limit = 50;
        QList<const FakeConversation *> mine;
        for (const auto &c : svc->state<FakeConversations>().conversations)
            if (c.members.contains(caller.account->accountId))
                mine << &c;
        // Compares the timestamp strings as text in descending order. stable_sort keeps storage
        // order, which is creation order, for conversations with equal timestamps.
        std::stable_sort(mine.begin(), mine.end(), [](const FakeConversation *a, const FakeConversation *b) {
            return a->lastActivityAt > b->lastActivityAt;
        });
        Json list = Json::array();
        for (qsizetype i = 0; i < mine.size() && i < limit; ++i)
            list.push_back(conversationJson(*mine[i]));
        return FakeResponse::json(list);
    });

    // Checks run in this order: authorization, body shape, recipient exists (404), recipient is
    // not the caller (422). An existing direct conversation between the two accounts is returned
    // with 200, and a new one with 201.
    service.route("POST", QStringLiteral("/v1/conversations"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() || !onlyKeys(*body, {"type", "recipient_account_id"}) ||
            !isText(*body, "type") || (*body)["type"] != "direct" || !isText(*body, "recipient_account_id"))
            return invalid(QStringLiteral("invalid_request"));
        const QString recipient = qs((*body)["recipient_account_id"].get<std::string>());
        if (!svc->state<FakeAccounts>().byId(recipient))
            return FakeResponse::error(404, QStringLiteral("account_not_found"));
        if (recipient == caller.account->accountId)
            return invalid(QStringLiteral("self_conversation"));
        // Any direct conversation containing both accounts counts as a match, whichever of them
        // created it, so B asking for A finds the one A created.
        auto &st = svc->state<FakeConversations>();
        for (const auto &c : st.conversations)
            if (c.type == QLatin1String("direct") && c.members.contains(caller.account->accountId) &&
                c.members.contains(recipient))
                return FakeResponse::json(createdJson(c, *caller.account));
        FakeConversation c;
        c.conversationId = QStringLiteral("conv-%1").arg(st.nextId++);
        c.type = QStringLiteral("direct");
        c.createdAt = c.lastActivityAt = nowIso();
        c.members = {caller.account->accountId, recipient};
        st.conversations.push_back(c);
        return FakeResponse::json(createdJson(st.conversations.back(), *caller.account), 201);
    });

    // Each account has at most one self conversation, matched by type and a member list of exactly
    // the caller. A repeat request gets 200 with the same id, and the first gets 201.
    service.route("POST", QStringLiteral("/v1/conversations/self"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        auto &st = svc->state<FakeConversations>();
        for (const auto &c : st.conversations)
            if (c.type == QLatin1String("self") && c.members == QStringList{caller.account->accountId})
                return FakeResponse::json(createdJson(c, *caller.account));
        FakeConversation c;
        c.conversationId = QStringLiteral("conv-%1").arg(st.nextId++);
        c.type = QStringLiteral("self");
        c.createdAt = c.lastActivityAt = nowIso();
        c.members = {caller.account->accountId};
        st.conversations.push_back(c);
        return FakeResponse::json(createdJson(st.conversations.back(), *caller.account), 201);
    });

    // Returns one page of messages, newest first, each shaped for the caller's device by
    // messageJson. Deleted messages stay in the page with is_deleted set.
    service.route("GET", QStringLiteral("/v1/conversations/:id/messages"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        // limit is required and must lie in 1..100; a missing value fails toInt and gives
        // "invalid_limit". direction is also required.
        bool ok = false;
        int limit = req.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0 || limit > 100)
            return invalid(QStringLiteral("invalid_limit"));
        const QString direction = req.query.queryItemValue(QStringLiteral("direction"));
        if (direction != QLatin1String("before") && direction != QLatin1String("after"))
            return invalid(QStringLiteral("invalid_direction"));
        std::optional<qint64> cursor;
        if (req.query.hasQueryItem(QStringLiteral("cursor"))) {
            cursor = req.query.queryItemValue(QStringLiteral("cursor")).toLongLong(&ok);
            if (!ok)
                return invalid(QStringLiteral("invalid_cursor"));
        }
        // "before" walks from newest to oldest and takes seqs below the cursor. "after" walks from
        // oldest and takes the first `limit` seqs above the cursor (0 when none is given),
        // prepending each one. With seqs 1..5, "after" with cursor 2 and limit 2 takes 3 then 4
        // and returns [4, 3]; "before" with cursor 4 returns [3, 2].
        QList<const FakeMessage *> page;
        if (direction == QLatin1String("before")) {
            for (auto it = c->messages.rbegin(); it != c->messages.rend() && page.size() < limit; ++it)
                if (!cursor || it->seq < *cursor)
                    page << &*it;
        } else {
            for (const FakeMessage &m : c->messages)
                if (page.size() < limit && m.seq > cursor.value_or(0))
                    page.prepend(&m); // newest first
        }
        Json list = Json::array();
        for (const FakeMessage *m : page)
            list.push_back(messageJson(*m, caller));
        return FakeResponse::json(list);
    });

    // Appends a message with the next seq and the checked envelopes, then hints the other devices
    // and answers 201 with the id, seq and creation time.
    service.route("POST", QStringLiteral("/v1/conversations/:id/messages"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() ||
            !onlyKeys(*body, {"client_message_id", "msg_type", "envelopes", "frank_tag"}) ||
            !isText(*body, "client_message_id") || !isText(*body, "msg_type") || !body->contains("envelopes") ||
            (body->contains("frank_tag") && !isText(*body, "frank_tag")))
            return invalid(QStringLiteral("invalid_request"));
        // frank_tag is optional. When present it must be unpadded base64url; it is stored as given
        // and used later by the report route.
        if (body->contains("frank_tag") && !isUnpaddedBase64Url((*body)["frank_tag"].get<std::string>()))
            return invalid(QStringLiteral("invalid_frank_tag"));
        auto envelopes = readEnvelopes(*svc, *c, (*body)["envelopes"]);
        if (const QString *refused = std::get_if<QString>(&envelopes))
            return invalid(*refused);
        FakeMessage m;
        // Seqs grow by one per conversation and are never reused; a delete leaves its seq taken.
        m.seq = c->nextSeq++;
        m.messageId = QStringLiteral("msg-%1-%2").arg(c->conversationId).arg(m.seq);
        m.senderAccountId = caller.account->accountId;
        m.senderDeviceId = caller.deviceId;
        // client_message_id is stored but not used to find an earlier copy, so posting the same
        // body twice creates two messages.
        m.clientMessageId = qs((*body)["client_message_id"].get<std::string>());
        m.createdAt = nowIso();
        m.envelopes = std::get<QMap<QString, FakeEnvelope>>(envelopes);
        if (body->contains("frank_tag"))
            m.frankTag = qs((*body)["frank_tag"].get<std::string>());
        c->messages.push_back(m);
        // Moving lastActivityAt sends this conversation to the top of the listing.
        c->lastActivityAt = m.createdAt;
        // The hint takes the stored copy from the deque, not the local m; the reply below reads m,
        // which holds the same values.
        hintMembers(*svc, *c, c->messages.back(), caller);
        Json reply = Json::object();
        reply["message_id"] = ss(m.messageId);
        reply["seq"] = m.seq;
        reply["created_at"] = ss(m.createdAt);
        return FakeResponse::json(reply, 201);
    });

    // A deleted message answers 404 just like a missing one. The sender check compares accounts,
    // so any device of the sender may edit. The envelopes are replaced in full, and the reactions
    // are kept.
    service.route("PATCH", QStringLiteral("/v1/conversations/:id/messages/:seq"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const auto seq = seqParam(req);
        FakeMessage *m = seq ? c->bySeq(*seq) : nullptr;
        if (!m || m->isDeleted)
            return FakeResponse::error(404, QStringLiteral("message_not_found"));
        if (m->senderAccountId != caller.account->accountId)
            return FakeResponse::error(403, QStringLiteral("not_sender"));
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() || !onlyKeys(*body, {"envelopes"}) || !body->contains("envelopes"))
            return invalid(QStringLiteral("invalid_request"));
        auto envelopes = readEnvelopes(*svc, *c, (*body)["envelopes"]);
        if (const QString *refused = std::get_if<QString>(&envelopes))
            return invalid(*refused);
        m->envelopes = std::get<QMap<QString, FakeEnvelope>>(envelopes);
        m->editedAt = nowIso();
        hintMembers(*svc, *c, *m, caller);
        return FakeResponse::empty(204);
    });

    // Any member may delete unless refuseDeletingOthers is set. The message stays in the list with
    // its seq, so paging and lastSeq do not change. An already-deleted message is accepted again
    // and hinted again.
    service.route("DELETE", QStringLiteral("/v1/conversations/:id/messages/:seq"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const auto seq = seqParam(req);
        FakeMessage *m = seq ? c->bySeq(*seq) : nullptr;
        if (!m)
            return FakeResponse::error(404, QStringLiteral("message_not_found"));
        if (svc->state<FakeConversations>().refuseDeletingOthers && m->senderAccountId != caller.account->accountId)
            return FakeResponse::error(403, QStringLiteral("not_sender"));
        m->isDeleted = true;
        m->envelopes.clear();
        m->reactions.clear();
        hintMembers(*svc, *c, *m, caller);
        return FakeResponse::empty(204);
    });

    // Finds the message by its id (":mid") rather than by seq, and a deleted message can still be
    // reported. reason must be one of kReportReasons. The whole body is stored with the report.
    service.route("POST", QStringLiteral("/v1/conversations/:id/messages/:mid/report"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        FakeMessage *m = c->byMessageId(req.params.value(QStringLiteral("mid")));
        if (!m)
            return FakeResponse::error(404, QStringLiteral("message_not_found"));
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() ||
            !onlyKeys(*body, {"reason", "reported_account_id", "evidence", "franking"}) || !isText(*body, "reason") ||
            !kReportReasons.contains(qs((*body)["reason"].get<std::string>())) ||
            (body->contains("reported_account_id") && !isText(*body, "reported_account_id")) ||
            (body->contains("evidence") && !isText(*body, "evidence")))
            return invalid(QStringLiteral("invalid_request"));
        // When "franking" is given, the HMAC-SHA-256 of the plaintext under the opening key must
        // equal the stored frank tag. A message posted without a tag holds an empty frankTag;
        // whether decoding it throws or yields nothing, the answer is "franking_invalid".
        if (body->contains("franking")) {
            const Json &f = (*body)["franking"];
            if (!f.is_object() || !onlyKeys(f, {"opening_key_b64", "plaintext_b64"}) || !isText(f, "opening_key_b64") ||
                !isText(f, "plaintext_b64"))
                return invalid(QStringLiteral("invalid_franking"));
            QByteArray key;
            QByteArray plaintext;
            QByteArray tag;
            try {
                key = base64UrlDecode(qs(f["opening_key_b64"].get<std::string>()));
                plaintext = base64UrlDecode(qs(f["plaintext_b64"].get<std::string>()));
                tag = base64UrlDecode(m->frankTag);
            } catch (const FormatError &) {
                return invalid(QStringLiteral("franking_invalid"));
            }
            QByteArray computed(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
            // The key must be crypto_auth_hmacsha256_KEYBYTES long and the decoded tag as long as
            // the digest. Checking the tag length first also keeps the sodium_memcmp below within
            // both buffers.
            if (key.size() != crypto_auth_hmacsha256_KEYBYTES || tag.size() != computed.size())
                return invalid(QStringLiteral("franking_invalid"));
            crypto_auth_hmacsha256_state st;
            crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char *>(key.constData()),
                                        size_t(key.size()));
            crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(plaintext.constData()),
                                          size_t(plaintext.size()));
            crypto_auth_hmacsha256_final(&st, reinterpret_cast<unsigned char *>(computed.data()));
            // sodium_memcmp compares in constant time and returns 0 only when the two buffers are
            // equal.
            if (sodium_memcmp(computed.constData(), tag.constData(), size_t(tag.size())) != 0)
                return invalid(QStringLiteral("franking_invalid"));
        }
        svc->state<FakeConversations>().reports.append(
            FakeReport{c->conversationId, m->messageId, caller.account->accountId, *body});
        return FakeResponse::empty(204);
    });

    // Each account holds at most one reaction per message: QMap::insert replaces an earlier emoji
    // from the same account. An empty emoji is refused, and deleted messages answer 404.
    service.route("POST", QStringLiteral("/v1/conversations/:id/messages/:seq/reactions"),
                  [svc](const FakeRequest &req) {
                      const Caller caller = callerOf(*svc, req);
                      if (!caller.account)
                          return FakeResponse::unauthorized();
                      FakeConversation *c = memberConversation(*svc, req, caller);
                      if (!c)
                          return notFound();
                      const auto seq = seqParam(req);
                      FakeMessage *m = seq ? c->bySeq(*seq) : nullptr;
                      if (!m || m->isDeleted)
                          return FakeResponse::error(404, QStringLiteral("message_not_found"));
                      const std::optional<Json> body = jsonBody(req);
                      if (!body || !body->is_object() || !onlyKeys(*body, {"emoji"}) || !isText(*body, "emoji") ||
                          (*body)["emoji"].get<std::string>().empty())
                          return invalid(QStringLiteral("invalid_request"));
                      m->reactions.insert(caller.account->accountId, qs((*body)["emoji"].get<std::string>()));
                      hintMembers(*svc, *c, *m, caller);
                      return FakeResponse::empty(204);
                  });

    // Unlike adding a reaction, this also accepts deleted messages. Removing a reaction the
    // account never gave still answers 204 and still sends the hint.
    service.route("DELETE", QStringLiteral("/v1/conversations/:id/messages/:seq/reactions"),
                  [svc](const FakeRequest &req) {
                      const Caller caller = callerOf(*svc, req);
                      if (!caller.account)
                          return FakeResponse::unauthorized();
                      FakeConversation *c = memberConversation(*svc, req, caller);
                      if (!c)
                          return notFound();
                      const auto seq = seqParam(req);
                      FakeMessage *m = seq ? c->bySeq(*seq) : nullptr;
                      if (!m)
                          return FakeResponse::error(404, QStringLiteral("message_not_found"));
                      m->reactions.remove(caller.account->accountId);
                      hintMembers(*svc, *c, *m, caller);
                      return FakeResponse::empty(204);
                  });

    // Lists every member with the last seq it has read; a member that never posted a read reports
    // 0. space_id falls back to "sp-" plus the account id.
    service.route("GET", QStringLiteral("/v1/conversations/:id/read-state"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        Json list = Json::array();
        for (const QString &member : c->members) {
            const FakeAccount *a = svc->state<FakeAccounts>().byId(member);
            Json j = Json::object();
            j["space_id"] = ss(a && !a->spaceId.isEmpty() ? a->spaceId : QStringLiteral("sp-") + member);
            j["last_read_seq"] = c->readSeq.value(member, 0);
            list.push_back(j);
        }
        return FakeResponse::json(list);
    });

    // Records how far the caller has read, never moving backwards, and answers with the resulting
    // last_read_seq.
    service.route("POST", QStringLiteral("/v1/conversations/:id/read"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() || !onlyKeys(*body, {"seq"}) || !body->contains("seq") ||
            !(*body)["seq"].is_number_integer() || (*body)["seq"].get<qint64>() < 0)
            return invalid(QStringLiteral("invalid_request"));
        // operator[] inserts 0 for a caller with no entry yet. The new value is clamped to lastSeq
        // and never falls: with lastSeq 5 and a stored 2, posting 9 stores 5, and posting 3
        // afterwards keeps 5.
        qint64 &read = c->readSeq[caller.account->accountId];
        const qint64 before = read;
        read = std::max(read, std::min((*body)["seq"].get<qint64>(), c->lastSeq()));
        // The others hear that the message now read changed, and read the read state again.
        if (const FakeMessage *m = read > before ? c->bySeq(read) : nullptr)
            hintMembers(*svc, *c, *m, caller);
        return FakeResponse::json(Json{{"last_read_seq", read}});
    });

    // A null seq clears the pin. An integer must name a message that is not deleted, otherwise the
    // answer is 404. The reply repeats the pin as it is after the change.
    service.route("PUT", QStringLiteral("/v1/conversations/:id/pin"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() || !onlyKeys(*body, {"seq"}) || !body->contains("seq") ||
            !((*body)["seq"].is_null() || (*body)["seq"].is_number_integer()))
            return invalid(QStringLiteral("invalid_request"));
        if ((*body)["seq"].is_null()) {
            c->pinnedSeq.reset();
        } else {
            const FakeMessage *m = c->bySeq((*body)["seq"].get<qint64>());
            if (!m || m->isDeleted)
                return FakeResponse::error(404, QStringLiteral("message_not_found"));
            c->pinnedSeq = m->seq;
        }
        return FakeResponse::json(Json{{"pinned_seq", c->pinnedSeq ? Json(*c->pinnedSeq) : Json(nullptr)}});
    });

    // Accepts a positive integer or null; 0, negatives and non-integers are refused with 422. Here
    // the value is only stored and echoed back.
    service.route("PUT", QStringLiteral("/v1/conversations/:id/disappearing"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        const std::optional<Json> body = jsonBody(req);
        if (!body || !body->is_object() || !onlyKeys(*body, {"ttl_seconds"}) || !body->contains("ttl_seconds") ||
            !((*body)["ttl_seconds"].is_null() ||
              ((*body)["ttl_seconds"].is_number_integer() && (*body)["ttl_seconds"].get<qint64>() > 0)))
            return invalid(QStringLiteral("invalid_request"));
        if ((*body)["ttl_seconds"].is_null())
            c->ttlSeconds.reset();
        else
            c->ttlSeconds = (*body)["ttl_seconds"].get<qint64>();
        return FakeResponse::json(
            Json{{"disappearing_ttl_seconds", c->ttlSeconds ? Json(*c->ttlSeconds) : Json(nullptr)}});
    });

    // A fixed body in FakeConversationMembers is returned before the membership check, so any
    // authenticated caller gets it, even for an id with no conversation.
    service.route("GET", QStringLiteral("/v1/conversations/:id/members"), [svc](const FakeRequest &req) {
        const Caller caller = callerOf(*svc, req);
        if (!caller.account)
            return FakeResponse::unauthorized();
        const auto &fixed = svc->state<FakeConversationMembers>().byConversation;
        if (const auto it = fixed.constFind(req.params.value(QStringLiteral("id"))); it != fixed.constEnd())
            return FakeResponse::json(*it);
        FakeConversation *c = memberConversation(*svc, req, caller);
        if (!c)
            return notFound();
        Json list = Json::array();
        for (const QString &member : c->members) {
            const FakeAccount *a = svc->state<FakeAccounts>().byId(member);
            Json j = Json::object();
            j["account_id"] = ss(member);
            j["space_id"] = ss(a && !a->spaceId.isEmpty() ? a->spaceId : QStringLiteral("sp-") + member);
            // A role from the roles map wins. Otherwise the first member of a group is "admin" and
            // every other member is "member"; in direct and self conversations every member
            // without a listed role is "member".
            if (const auto role = c->roles.constFind(member); role != c->roles.constEnd())
                j["role"] = ss(*role);
            else
                j["role"] = c->type == QLatin1String("group") && member == c->members.first() ? "admin" : "member";
            // Every member's joined_at is the conversation's creation time, and muted is always
            // false.
            j["joined_at"] = ss(c->createdAt);
            j["last_read_seq"] = c->readSeq.value(member, 0);
            j["muted"] = false;
            list.push_back(j);
        }
        return FakeResponse::json(list);
    });
}

} // namespace velto::test
