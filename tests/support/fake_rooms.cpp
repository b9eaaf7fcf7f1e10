/*
 * Serves the rooms API of the fake service from the shared `FakeRooms` state, and handles
 * `room_message` frames that arrive over the websocket. Each handler resolves the bearer to an
 * account, and the account to its member space, through `context`. `inRoom` wraps the per-room
 * routes with membership and host checks. Messages from both REST and the websocket pass through
 * `storeMessage`, which enforces mutes and, for REST only, slow mode. It then appends the message
 * with `FakeRooms::addMessage` and pushes a frame to every member's account. Mutes and slow mode
 * use the wall clock shifted by `FakeAccounts::clockShiftMs`.
 */
#include "fake_rooms.h"
#include "fake_account.h"
#include "fake_service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QWebSocket>
#include <algorithm>
#include <cmath>

namespace velto::test {

namespace {

// Orders trust tiers for the minimum-tier check: gold 2, persona 1. Any other text ranks 0, the
// same as incognito.
int tierRank(const QString &tier)
{
    if (tier == QLatin1String("gold"))
        return 2;
    if (tier == QLatin1String("persona"))
        return 1;
    return 0;
}

// An account with no `spaceId` acts in rooms under its `accountId`.
QString memberSpaceOf(const FakeAccount &a) { return a.spaceId.isEmpty() ? a.accountId : a.spaceId; }

// Adding `clockShiftMs` lets tests move time forward for mutes and slow mode without waiting.
qint64 nowMs(FakeService &svc) { return QDateTime::currentMSecsSinceEpoch() + svc.state<FakeAccounts>().clockShiftMs; }

// Percentages are rounded to one decimal. For example, 1 gold member out of 3 gives round(1000 × 1
// / 3) / 10 = 33.3. An empty room gives 0.0 for each tier, and members with other tier text are
// counted in none of the three.
Json breakdownOf(const FakeRoom &room)
{
    Json out = Json::object();
    const double n = double(room.members.size());
    for (const char *tier : {"gold", "persona", "incognito"}) {
        const auto count = std::count_if(room.members.begin(), room.members.end(),
                                         [&](const FakeRoomMember &m) { return m.tier == QLatin1String(tier); });
        out[std::string(tier) + "_pct"] = n > 0 ? std::round(1000.0 * double(count) / n) / 10.0 : 0.0;
    }
    return out;
}

// Only room creation passes `withSecrets`, so the invite link and admin code are answered once, to
// the creator.
Json roomJson(const FakeRoom &room, bool withSecrets)
{
    Json o = Json::object();
    o["room_id"] = ss(room.roomId);
    o["title"] = ss(room.title);
    o["topic"] = room.topic.isEmpty() ? Json(nullptr) : Json(ss(room.topic));
    o["category"] = ss(room.category);
    o["entry_mode"] = ss(room.entryMode);
    o["member_count"] = room.members.size();
    o["trust_breakdown"] = breakdownOf(room);
    o["announcement"] = room.announcement ? Json(ss(*room.announcement)) : Json(nullptr);
    o["slow_mode_seconds"] = room.slowModeSeconds;
    o["created_at"] = ss(room.createdAt);
    if (withSecrets) {
        o["invite_link"] =
            ss(QStringLiteral("velto://openchat/preview/%1?invite=%2").arg(room.roomId, room.inviteToken));
        o["admin_code"] = ss(room.adminCode);
    }
    return o;
}

// Every message is reported with `msg_type` "text", and its content is passed on exactly as
// stored.
Json roomMessageJson(const FakeRoomMessage &m)
{
    Json o = Json::object();
    o["message_id"] = ss(m.messageId);
    o["seq"] = m.seq;
    o["sender_space_id"] = ss(m.senderSpaceId);
    o["trust_label"] = ss(m.tier);
    o["sender_role"] = ss(m.role);
    o["msg_type"] = "text";
    o["content"] = ss(m.content);
    o["created_at"] = ss(m.createdAt);
    o["is_moderated"] = m.moderated;
    o["subchannel_id"] = m.subchannelId ? Json(ss(*m.subchannelId)) : Json(nullptr);
    return o;
}

// `vote_count` counts the spaces whose choice list contains the option, and `total_voters` counts
// the spaces that voted at all. `my_votes` is the viewer's list, or empty if the viewer has not
// voted.
Json pollJson(const FakeRoom &room, const FakePoll &p, const QString &viewer)
{
    Json o = Json::object();
    o["poll_id"] = ss(p.pollId);
    o["room_id"] = ss(room.roomId);
    o["creator_space_id"] = ss(p.creatorSpaceId);
    o["question"] = ss(p.question);
    o["multi_choice"] = p.multiChoice;
    o["is_closed"] = p.closed;
    o["total_voters"] = p.votesBySpace.size();
    Json options = Json::array();
    for (const auto &[id, text] : p.options) {
        qint64 votes = 0;
        for (const QStringList &chosen : p.votesBySpace)
            votes += chosen.contains(id) ? 1 : 0;
        options.push_back(Json{{"option_id", ss(id)}, {"text", ss(text)}, {"vote_count", votes}});
    }
    o["options"] = std::move(options);
    Json mine = Json::array();
    for (const QString &id : p.votesBySpace.value(viewer))
        mine.push_back(ss(id));
    o["my_votes"] = std::move(mine);
    o["created_at"] = ss(p.createdAt);
    return o;
}

// The live frame adds the room id and leaves out the subchannel, sender role and moderation
// fields. It goes to every member's account, including the sender's.
void fanOut(FakeService &svc, const FakeRoom &room, const FakeRoomMessage &m)
{
    Json payload = roomMessageJson(m);
    payload["room_id"] = ss(room.roomId);
    payload.erase("subchannel_id");
    payload.erase("sender_role");
    payload.erase("is_moderated");
    const QString frame = svc.wsFrame(QStringLiteral("room_fanout"), payload);
    for (const FakeRoomMember &member : room.members)
        svc.pushToAccount(member.accountId, frame);
}

// A poll of the room changed (a vote, a closing, a new poll): its members hear which
// one, and each asks for its own view of it.
void announceRoomPoll(FakeService &svc, const FakeRoom &room, const QString &pollId)
{
    const QString frame =
        svc.wsFrame(QStringLiteral("room_poll_updated"), Json{{"room_id", ss(room.roomId)}, {"poll_id", ss(pollId)}});
    for (const FakeRoomMember &member : room.members)
        svc.pushToAccount(member.accountId, frame);
}

// The caller's account and room, or the response that refuses the call.
struct Ctx {
    // Null when `refusal` is set before the lookup, or stays null when `needRoom` is false.
    FakeAccount *account = nullptr;
    FakeRoom *room = nullptr;
    QString space;
    // When set, the handler must return it as is, and the other fields may be unset.
    std::optional<FakeResponse> refusal;
};

// Refuses with 401 when the bearer matches no account. When `needRoom` is true, it also refuses
// with 404 when the `:id` path parameter names no room.
Ctx context(FakeService &svc, const FakeRequest &req, bool needRoom = true)
{
    Ctx c;
    c.account = svc.state<FakeAccounts>().byToken(req.bearer());
    if (!c.account) {
        c.refusal = FakeResponse::unauthorized();
        return c;
    }
    c.space = memberSpaceOf(*c.account);
    if (needRoom) {
        c.room = svc.state<FakeRooms>().byId(req.params.value(QStringLiteral("id")));
        if (!c.room)
            c.refusal = FakeResponse::error(404, QStringLiteral("room_not_found"));
    }
    return c;
}

using RoomHandler = std::function<FakeResponse(Ctx &, const FakeRequest &)>;

// A route of one room: the caller must be a member (or a host when `hostOnly`).
FakeHandler inRoom(FakeService *svc, bool hostOnly, RoomHandler handler)
{
    // Checks in order: token and room (401/404), then membership (403 `not_member`), then host
    // role (403 `not_host`). Any `VeltoError` the handler throws becomes 422 `invalid_body`.
    return [svc, hostOnly, handler = std::move(handler)](const FakeRequest &req) {
        Ctx c = context(*svc, req);
        if (c.refusal)
            return *c.refusal;
        if (!c.room->member(c.space))
            return FakeResponse::error(403, QStringLiteral("not_member"));
        if (hostOnly && !c.room->isHost(c.space))
            return FakeResponse::error(403, QStringLiteral("not_host"));
        try {
            return handler(c, req);
        } catch (const VeltoError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_body"));
        }
    };
}

// Gives `fallback` when the key is missing or does not hold text.
QString textOr(const Json &body, const char *key, const QString &fallback = {})
{
    return isText(body, key) ? qs(body[key].get<std::string>()) : fallback;
}

// Both `content` and `client_message_id` must be text. A mute blocks the send while `mutedUntilMs`
// is still in the future.
FakeResponse storeMessage(FakeService &svc, FakeRoom &room, FakeRoomMember &sender, const Json &body, bool overRest)
{
    if (!isText(body, "content") || !isText(body, "client_message_id"))
        return FakeResponse::error(422, QStringLiteral("invalid_message"));
    const qint64 now = nowMs(svc);
    if (sender.mutedUntilMs > now)
        return FakeResponse::error(403, QStringLiteral("muted"));
    // Slow mode applies only over REST, never to hosts, and never to a member's first message. For
    // example, with 10 s slow mode, a last send at 1000 ms and now at 4500 ms, the wait is 1000 +
    // 10000 − 4500 = 6500 ms, which is answered as "7".
    if (overRest && room.slowModeSeconds > 0 && !room.isHost(sender.spaceId) &&
        room.lastSentMs.contains(sender.spaceId)) {
        const qint64 waitMs = room.lastSentMs.value(sender.spaceId) + room.slowModeSeconds * 1000 - now;
        if (waitMs > 0) {
            FakeResponse refused = FakeResponse::error(429, QStringLiteral("slow_mode"));
            // A test may set `retryAfterHeader` to force the header value. Setting it to an empty
            // value leaves the header out.
            const QByteArray seconds = room.retryAfterHeader.value_or(QByteArray::number((waitMs + 999) / 1000));
            if (!seconds.isEmpty())
                refused.headers.append({"Retry-After", seconds});
            return refused;
        }
    }
    // The time is recorded for hosts and websocket sends too, so the next REST send by that space
    // is timed from any earlier send.
    room.lastSentMs.insert(sender.spaceId, now);
    std::optional<QString> topic;
    if (isText(body, "subchannel_id"))
        topic = qs(body["subchannel_id"].get<std::string>());
    FakeRoomMessage &m = svc.state<FakeRooms>().addMessage(room, sender, textOr(body, "content"), topic);
    fanOut(svc, room, m);
    return FakeResponse::json(Json{{"message_id", ss(m.messageId)}, {"seq", m.seq}});
}

// Reads the message from `payload` when the frame has an object there, otherwise from the frame
// itself. An unknown room, an unknown socket account or a non-member drops the frame without
// reply. Refusals from `storeMessage` are discarded here.
void receiveWsMessage(FakeService &svc, QWebSocket *socket, const Json &frame)
{
    const Json payload = frame.contains("payload") && frame["payload"].is_object() ? frame["payload"] : frame;
    FakeRoom *room = svc.state<FakeRooms>().byId(textOr(payload, "room_id"));
    FakeAccount *account = svc.state<FakeAccounts>().byId(svc.accountOfSocket(socket));
    if (!room || !account)
        return;
    if (FakeRoomMember *sender = room->member(memberSpaceOf(*account)))
        storeMessage(svc, *room, *sender, payload, false);
}

} // namespace

FakeRoomMember *FakeRoom::member(const QString &spaceId)
{
    for (FakeRoomMember &m : members)
        if (m.spaceId == spaceId)
            return &m;
    return nullptr;
}

// Only the roles "owner" and "admin" count as host; a non-member is never a host.
bool FakeRoom::isHost(const QString &spaceId)
{
    const FakeRoomMember *m = member(spaceId);
    return m && (m->role == QLatin1String("owner") || m->role == QLatin1String("admin"));
}

FakeRoom *FakeRooms::byId(const QString &roomId)
{
    for (FakeRoom &r : rooms)
        if (r.roomId == roomId)
            return &r;
    return nullptr;
}

// `seq` comes from the room's own counter, so sequence numbers rise per room. The sender's message
// count is raised on the member stored in the room, found again by space id.
FakeRoomMessage &FakeRooms::addMessage(FakeRoom &room, const FakeRoomMember &sender, const QString &base64Content,
                                       std::optional<QString> subchannelId)
{
    FakeRoomMessage m;
    m.messageId = newId("msg");
    m.seq = room.nextSeq++;
    m.senderAccountId = sender.accountId;
    m.senderSpaceId = sender.spaceId;
    m.tier = sender.tier;
    m.role = sender.role;
    m.content = base64Content;
    m.createdAt = nowIso();
    m.subchannelId = std::move(subchannelId);
    if (FakeRoomMember *stored = room.member(sender.spaceId))
        ++stored->messageCount;
    room.messages.push_back(m);
    return room.messages.back();
}

// Records a pending moderation flag and returns its id, or an empty id when the room is unknown.
// The sender stays empty when no message has that id, and when several match, the last one wins.
QString FakeRooms::flag(const QString &roomId, const QString &messageId, const QString &ruleCode, const QString &terms)
{
    FakeRoom *room = byId(roomId);
    if (!room)
        return {};
    QString sender;
    for (const FakeRoomMessage &m : room->messages)
        if (m.messageId == messageId)
            sender = m.senderSpaceId;
    QString id = newId("flag");
    room->flagged.append(Json{{"flag_id", ss(id)},
                              {"message_id", ss(messageId)},
                              {"sender_space_id", ss(sender)},
                              {"rule_code", ss(ruleCode)},
                              {"matched_terms", ss(terms)},
                              {"status", "pending"},
                              {"created_at", ss(nowIso())}});
    return id;
}

void installRoomsFakeRoutes(FakeService &service)
{
    FakeService *svc = &service;
    // Websocket frames of type `room_message` take the same path as REST posts, except that slow
    // mode is not enforced.
    svc->onWsFrame(QStringLiteral("room_message"),
                   [svc](QWebSocket *socket, const Json &frame) { receiveWsMessage(*svc, socket, frame); });

    // Lists every public room, plus any other room the caller is a member of. `category` must
    // match exactly. `q` must appear, case-insensitively, in the title or topic.
    service.route("GET", QStringLiteral("/v1/rooms"), [svc](const FakeRequest &req) {
        Ctx c = context(*svc, req, false);
        if (c.refusal)
            return *c.refusal;
        const QString q = req.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded);
        const QString category = req.query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded);
        const QString sort = req.query.queryItemValue(QStringLiteral("sort"));
        // A missing or non-numeric limit reads as 0 and is clamped to 1, so such a request returns
        // at most one room.
        const int limit = std::clamp(req.query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 100);
        std::vector<FakeRoom *> found;
        for (FakeRoom &room : svc->state<FakeRooms>().rooms) {
            if (room.visibility != QLatin1String("public") && !room.member(c.space))
                continue;
            if (!category.isEmpty() && room.category != category)
                continue;
            if (!q.isEmpty() && !room.title.contains(q, Qt::CaseInsensitive) &&
                !room.topic.contains(q, Qt::CaseInsensitive))
                continue;
            found.push_back(&room);
        }
        const auto gold = [](const FakeRoom *r) { return breakdownOf(*r)["gold_pct"].get<double>(); };
        // The sorts are stable, so ties keep store order, and an unknown `sort` keeps store order
        // entirely. "new" compares `createdAt` as text, and "trust" sorts by gold percentage.
        if (sort == QLatin1String("popular"))
            std::stable_sort(found.begin(), found.end(),
                             [](FakeRoom *a, FakeRoom *b) { return a->members.size() > b->members.size(); });
        else if (sort == QLatin1String("new"))
            std::stable_sort(found.begin(), found.end(),
                             [](FakeRoom *a, FakeRoom *b) { return a->createdAt > b->createdAt; });
        else if (sort == QLatin1String("trust"))
            std::stable_sort(found.begin(), found.end(), [&](FakeRoom *a, FakeRoom *b) { return gold(a) > gold(b); });
        Json out = Json::array();
        for (FakeRoom *room : found) {
            // The limit is applied after sorting, so it keeps the top entries of the chosen order.
            if (int(out.size()) >= limit)
                break;
            Json o = roomJson(*room, false);
            o["moderation_badge"] = true;
            o["is_joined"] = room->member(c.space) != nullptr;
            out.push_back(std::move(o));
        }
        return FakeResponse::json(out);
    });

    // Any authenticated account may create a room, and the creator becomes its only member, with
    // the role "owner". Fields missing from the body keep the defaults of a new `FakeRoom`.
    service.route("POST", QStringLiteral("/v1/rooms"), [svc](const FakeRequest &req) {
        Ctx c = context(*svc, req, false);
        if (c.refusal)
            return *c.refusal;
        Json b;
        try {
            b = req.json();
        } catch (const VeltoError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_body"));
        }
        const QString title = textOr(b, "title").trimmed();
        if (title.isEmpty())
            return FakeResponse::error(422, QStringLiteral("title_required"));
        FakeRooms &rooms = svc->state<FakeRooms>();
        FakeRoom room;
        room.roomId = rooms.newId("room");
        room.title = title;
        room.topic = textOr(b, "topic");
        room.category = textOr(b, "category", room.category);
        room.visibility = textOr(b, "visibility", room.visibility);
        room.entryMode = textOr(b, "entry_mode", room.entryMode);
        room.password = textOr(b, "password");
        // A password room without a password is refused before anything is stored.
        if (room.entryMode == QLatin1String("password") && room.password.isEmpty())
            return FakeResponse::error(422, QStringLiteral("password_required"));
        room.minTier = textOr(b, "trust_level_required", room.minTier);
        // The invite token is a random 64-bit number written in hex, and the admin code is a
        // six-digit number from 100000 to 999999.
        room.inviteToken = QString::number(QRandomGenerator::global()->generate64(), 16);
        room.adminCode = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
        room.createdAt = nowIso();
        FakeRoomMember owner;
        owner.accountId = c.account->accountId;
        owner.spaceId = c.space;
        owner.role = QStringLiteral("owner");
        // The owner's tier is gold only for a gold-verified account; otherwise it is persona,
        // never incognito.
        owner.tier =
            c.account->verifiedTier == QLatin1String("gold") ? QStringLiteral("gold") : QStringLiteral("persona");
        room.members.push_back(owner);
        rooms.rooms.push_back(room);
        // Everyone who may list it hears of a public room.
        if (room.visibility == QLatin1String("public")) {
            const QString frame = svc->wsFrame(QStringLiteral("room_created"), Json{{"room_id", ss(room.roomId)}});
            for (const FakeAccount &account : svc->state<FakeAccounts>().accounts)
                svc->pushToAccount(account.accountId, frame);
        }
        // Answers from the stored copy, with secrets, because the local `room` was copied into the
        // list.
        return FakeResponse::json(roomJson(rooms.rooms.back(), true));
    });

    // Needs only a valid token and an existing room; the caller need not be a member.
    service.route("GET", QStringLiteral("/v1/rooms/:id"), [svc](const FakeRequest &req) {
        Ctx c = context(*svc, req);
        if (c.refusal)
            return *c.refusal;
        return FakeResponse::json(roomJson(*c.room, false));
    });

    service.route("GET", QStringLiteral("/v1/rooms/:id/preview"), [svc](const FakeRequest &req) {
        Ctx c = context(*svc, req);
        if (c.refusal)
            return *c.refusal;
        Json o = roomJson(*c.room, false);
        o["min_trust_tier"] = ss(c.room->minTier);
        Json recent = Json::array();
        // Takes up to the 5 newest messages that are not moderated, newest first. Each is decoded
        // from base64 into text.
        for (auto it = c.room->messages.rbegin(); it != c.room->messages.rend() && recent.size() < 5; ++it)
            if (!it->moderated)
                recent.push_back(ss(QString::fromUtf8(QByteArray::fromBase64(it->content.toLatin1()))));
        o["recent"] = std::move(recent);
        return FakeResponse::json(o);
    });

    // Checks run in this order: ban, already a member, tier name, gold eligibility, minimum tier,
    // password, invite token, then the approval queue.
    service.route("POST", QStringLiteral("/v1/rooms/:id/join"), [svc](const FakeRequest &req) {
        Ctx c = context(*svc, req);
        if (c.refusal)
            return *c.refusal;
        Json b;
        try {
            b = req.json();
        } catch (const VeltoError &) {
            return FakeResponse::error(422, QStringLiteral("invalid_body"));
        }
        FakeRoom &room = *c.room;
        if (room.bannedSpaces.contains(c.space))
            return FakeResponse::error(403, QStringLiteral("banned"));
        // Joining again answers "joined" without checking the tier or entry rules again.
        if (room.member(c.space))
            return FakeResponse::json(Json{{"status", "joined"}});
        const QString tier = textOr(b, "requested_tier");
        if (tier != QLatin1String("gold") && tier != QLatin1String("persona") && tier != QLatin1String("incognito"))
            return FakeResponse::error(422, QStringLiteral("invalid_tier"));
        if (tier == QLatin1String("gold") && c.account->verifiedTier != QLatin1String("gold"))
            return FakeResponse::error(403, QStringLiteral("tier_not_eligible"));
        // For example, a room whose minimum tier is "persona" (rank 1) refuses "incognito" (rank
        // 0) with 403.
        if (tierRank(tier) < tierRank(room.minTier))
            return FakeResponse::error(403, QStringLiteral("trust_tier_too_low"));
        if (room.entryMode == QLatin1String("password")) {
            // A missing password gets a different code from a wrong one.
            if (textOr(b, "password").isEmpty())
                return FakeResponse::error(403, QStringLiteral("password_required"));
            if (textOr(b, "password") != room.password)
                return FakeResponse::error(403, QStringLiteral("password_invalid"));
        }
        if (room.entryMode == QLatin1String("invite") && textOr(b, "invite_token") != room.inviteToken)
            return FakeResponse::error(403, QStringLiteral("invite_required"));
        std::optional<QString> alias;
        if (isText(b, "room_alias"))
            alias = textOr(b, "room_alias");
        // Approval rooms queue a request instead of adding a member. Each call appends another
        // request, and the given alias is kept as `join_message`.
        if (room.entryMode == QLatin1String("approval")) {
            room.joinRequests.append(Json{{"space_id", ss(c.space)},
                                          {"account_id", ss(c.account->accountId)},
                                          {"trust_label", ss(tier)},
                                          {"join_message", alias ? Json(ss(*alias)) : Json(nullptr)},
                                          {"requested_at", ss(nowIso())}});
            return FakeResponse::json(Json{{"status", "pending_approval"}});
        }
        FakeRoomMember m;
        m.accountId = c.account->accountId;
        m.spaceId = c.space;
        m.tier = tier;
        m.alias = alias;
        room.members.push_back(m);
        Json out{{"status", "joined"}};
        if (room.announcement)
            out["welcome"] = ss(*room.announcement);
        return FakeResponse::json(out);
    });

    // Removes the caller even if the caller is the owner, and the room stays even when no members
    // remain.
    service.route("POST", QStringLiteral("/v1/rooms/:id/leave"), inRoom(svc, false, [](Ctx &c, const FakeRequest &) {
                      auto &members = c.room->members;
                      members.erase(std::remove_if(members.begin(), members.end(),
                                                   [&](const FakeRoomMember &m) { return m.spaceId == c.space; }),
                                    members.end());
                      return FakeResponse::empty();
                  }));

    service.route("PUT", QStringLiteral("/v1/rooms/:id/slow-mode"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      const Json b = req.json();
                      // The seconds must be a non-negative integer. 0 switches slow mode off,
                      // because `storeMessage` only applies it when the value is above 0.
                      if (!b.contains("seconds") || !b["seconds"].is_number_integer() || b["seconds"].get<int>() < 0)
                          return FakeResponse::error(422, QStringLiteral("invalid_seconds"));
                      c.room->slowModeSeconds = b["seconds"].get<int>();
                      return FakeResponse::json(roomJson(*c.room, false));
                  }));

    service.route(
        "PUT", QStringLiteral("/v1/rooms/:id/announcement"), inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
            const Json b = req.json();
            // A missing or non-text announcement clears it.
            c.room->announcement = isText(b, "announcement") ? std::optional(textOr(b, "announcement")) : std::nullopt;
            return FakeResponse::json(roomJson(*c.room, false));
        }));

    service.route("PATCH", QStringLiteral("/v1/rooms/:id/me/alias"),
                  inRoom(svc, false, [](Ctx &c, const FakeRequest &req) {
                      const QString alias = textOr(req.json(), "room_alias");
                      // An alias over 20 characters is refused, and an empty alias clears it.
                      // `inRoom` has already checked membership, so `member` cannot be null here.
                      if (alias.size() > 20)
                          return FakeResponse::error(422, QStringLiteral("alias_too_long"));
                      c.room->member(c.space)->alias = alias.isEmpty() ? std::nullopt : std::optional(alias);
                      return FakeResponse::json(Json{{"room_alias", ss(alias)}});
                  }));

    service.route("GET", QStringLiteral("/v1/rooms/:id/members"), inRoom(svc, false, [](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      for (const FakeRoomMember &m : c.room->members)
                          out.push_back(Json{{"space_id", ss(m.spaceId)},
                                             {"room_alias", m.alias ? Json(ss(*m.alias)) : Json(nullptr)},
                                             {"trust_label", ss(m.tier)},
                                             {"role", ss(m.role)},
                                             {"message_count", m.messageCount},
                                             {"is_self", m.spaceId == c.space},
                                             {"joined_at", ss(c.room->createdAt)}});
                      return FakeResponse::json(out);
                  }));

    // Builds the host-only moderation routes, which act on the member named by `:space`. The owner
    // can never be a target.
    const auto memberAction = [svc](const char *what) {
        return inRoom(svc, true, [svc, what = QByteArray(what)](Ctx &c, const FakeRequest &req) {
            const QString target = req.params.value(QStringLiteral("space"));
            FakeRoomMember *m = c.room->member(target);
            if (!m)
                return FakeResponse::error(404, QStringLiteral("member_not_found"));
            if (m->role == QLatin1String("owner"))
                return FakeResponse::error(403, QStringLiteral("cannot_moderate_owner"));
            if (what == "warn")
                ++m->warnings;
            else if (what == "mute")
                m->mutedUntilMs = nowMs(*svc) + 600'000;
            if (what == "kick" || what == "ban") {
                // A ban also records the space, so a later join is refused with 403 `banned`. A
                // kick only removes the member.
                if (what == "ban")
                    c.room->bannedSpaces.insert(target);
                auto &members = c.room->members;
                members.erase(std::remove_if(members.begin(), members.end(),
                                             [&](const FakeRoomMember &x) { return x.spaceId == target; }),
                              members.end());
            }
            return FakeResponse::empty();
        });
    };
    service.route("POST", QStringLiteral("/v1/rooms/:id/members/:space/warn"), memberAction("warn"));
    service.route("POST", QStringLiteral("/v1/rooms/:id/members/:space/mute"), memberAction("mute"));
    service.route("DELETE", QStringLiteral("/v1/rooms/:id/members/:space"), memberAction("kick"));
    service.route("POST", QStringLiteral("/v1/rooms/:id/members/:space/ban"), memberAction("ban"));

    service.route("GET", QStringLiteral("/v1/rooms/:id/join-requests"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      for (Json r : c.room->joinRequests) {
                          // The account id kept for approval is not shown to hosts.
                          r.erase("account_id");
                          out.push_back(r);
                      }
                      return FakeResponse::json(out);
                  }));

    service.route("POST", QStringLiteral("/v1/rooms/:id/join-requests/:space/decision"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      const QString space = req.params.value(QStringLiteral("space"));
                      const QString decision = textOr(req.json(), "decision");
                      if (decision != QLatin1String("approve") && decision != QLatin1String("reject"))
                          return FakeResponse::error(422, QStringLiteral("invalid_decision"));
                      // Handles only the first request queued for that space. Approving adds the
                      // member with the tier asked for and the default role.
                      for (qsizetype i = 0; i < c.room->joinRequests.size(); ++i) {
                          const Json r = c.room->joinRequests[i];
                          if (qs(r["space_id"].get<std::string>()) != space)
                              continue;
                          c.room->joinRequests.removeAt(i);
                          if (decision == QLatin1String("approve")) {
                              FakeRoomMember m;
                              m.accountId = qs(r["account_id"].get<std::string>());
                              m.spaceId = space;
                              m.tier = qs(r["trust_label"].get<std::string>());
                              c.room->members.push_back(m);
                          }
                          return FakeResponse::empty();
                      }
                      return FakeResponse::error(404, QStringLiteral("request_not_found"));
                  }));

    service.route("GET", QStringLiteral("/v1/rooms/:id/messages"),
                  inRoom(svc, false, [](Ctx &c, const FakeRequest &req) {
                      const QString cursorText = req.query.queryItemValue(QStringLiteral("cursor"));
                      // The cursor is a sequence number, and only messages with a lower `seq` are
                      // returned.
                      const std::optional<qint64> cursor =
                          cursorText.isEmpty() ? std::nullopt : std::optional(cursorText.toLongLong());
                      const QString topic = req.query.queryItemValue(QStringLiteral("subchannel"), QUrl::FullyDecoded);
                      const int limit = std::clamp(req.query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 100);
                      Json out = Json::array();
                      // Walks newest first. Moderated messages are still returned, marked by
                      // `is_moderated`. A missing limit is clamped to 1, as in the room list.
                      for (auto it = c.room->messages.rbegin(); it != c.room->messages.rend(); ++it) {
                          if (int(out.size()) >= limit)
                              break;
                          if (cursor && it->seq >= *cursor)
                              continue;
                          if (!topic.isEmpty() && it->subchannelId != topic)
                              continue;
                          out.push_back(roomMessageJson(*it));
                      }
                      return FakeResponse::json(out);
                  }));

    service.route("POST", QStringLiteral("/v1/rooms/:id/messages"),
                  inRoom(svc, false, [svc](Ctx &c, const FakeRequest &req) {
                      // `overRest` is true here, so slow mode applies to this path.
                      return storeMessage(*svc, *c.room, *c.room->member(c.space), req.json(), true);
                  }));

    service.route("POST", QStringLiteral("/v1/rooms/:id/report"),
                  inRoom(svc, false, [svc](Ctx &c, const FakeRequest &req) {
                      const Json b = req.json();
                      // A report starts with a null `action_taken`, which keeps it in the hosts'
                      // open list until someone acts on it.
                      c.room->reports.append(Json{{"report_id", ss(svc->state<FakeRooms>().newId("report"))},
                                                  {"reporter_space_id", ss(c.space)},
                                                  {"reported_message_id", ss(textOr(b, "message_id"))},
                                                  {"report_reason", ss(textOr(b, "reason"))},
                                                  {"reason_detail", nullptr},
                                                  {"action_taken", nullptr},
                                                  {"submitted_at", ss(nowIso())}});
                      return FakeResponse::empty(201);
                  }));

    service.route("POST", QStringLiteral("/v1/rooms/:id/messages/:msg/takedown"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      // A takedown only marks the message as moderated. The message stays, is
                      // hidden from the preview, and is still flagged as moderated in the history.
                      for (FakeRoomMessage &m : c.room->messages)
                          if (m.messageId == req.params.value(QStringLiteral("msg"))) {
                              m.moderated = true;
                              return FakeResponse::empty();
                          }
                      return FakeResponse::error(404, QStringLiteral("message_not_found"));
                  }));

    service.route("GET", QStringLiteral("/v1/rooms/:id/polls"), inRoom(svc, false, [](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      // Polls are listed newest first, each from the caller's point of view.
                      for (auto it = c.room->polls.rbegin(); it != c.room->polls.rend(); ++it)
                          out.push_back(pollJson(*c.room, *it, c.space));
                      return FakeResponse::json(out);
                  }));

    service.route(
        "POST", QStringLiteral("/v1/rooms/:id/polls"), inRoom(svc, false, [svc](Ctx &c, const FakeRequest &req) {
            const Json b = req.json();
            FakePoll p;
            p.pollId = svc->state<FakeRooms>().newId("poll");
            p.creatorSpaceId = c.space;
            p.question = textOr(b, "question").trimmed();
            // `multi_choice` is true only when the body gives the boolean true.
            p.multiChoice = b.value("multi_choice", Json(false)).is_boolean() && b["multi_choice"].get<bool>();
            p.createdAt = nowIso();
            // Options that are not strings are skipped. The poll needs a non-empty trimmed
            // question and at least two string options.
            if (b.contains("options") && b["options"].is_array())
                for (const Json &o : b["options"])
                    if (o.is_string())
                        p.options.append({svc->state<FakeRooms>().newId("opt"), qs(o.get<std::string>())});
            if (p.question.isEmpty() || p.options.size() < 2)
                return FakeResponse::error(422, QStringLiteral("invalid_poll"));
            c.room->polls.push_back(p);
            // Members are told of the new poll before the creator receives the response.
            announceRoomPoll(*svc, *c.room, p.pollId);
            return FakeResponse::json(pollJson(*c.room, c.room->polls.back(), c.space));
        }));

    const auto findPoll = [](FakeRoom &room, const QString &id) -> FakePoll * {
        for (FakePoll &p : room.polls)
            if (p.pollId == id)
                return &p;
        return nullptr;
    };
    // A vote replaces the space's earlier choice. Duplicate ids are folded, every id must name an
    // option of this poll, and a single-choice poll takes exactly one id.
    service.route("POST", QStringLiteral("/v1/rooms/:id/polls/:poll/vote"),
                  inRoom(svc, false, [svc, findPoll](Ctx &c, const FakeRequest &req) {
                      FakePoll *p = findPoll(*c.room, req.params.value(QStringLiteral("poll")));
                      if (!p)
                          return FakeResponse::error(404, QStringLiteral("poll_not_found"));
                      if (p->closed)
                          return FakeResponse::error(409, QStringLiteral("poll_closed"));
                      const Json b = req.json();
                      QStringList chosen;
                      if (b.contains("option_ids") && b["option_ids"].is_array())
                          for (const Json &o : b["option_ids"])
                              if (o.is_string())
                                  chosen.append(qs(o.get<std::string>()));
                      chosen.removeDuplicates();
                      const bool known = std::all_of(chosen.begin(), chosen.end(), [&](const QString &id) {
                          return std::any_of(p->options.begin(), p->options.end(),
                                             [&](const auto &o) { return o.first == id; });
                      });
                      if (chosen.isEmpty() || !known || (!p->multiChoice && chosen.size() > 1))
                          return FakeResponse::error(422, QStringLiteral("invalid_vote"));
                      p->votesBySpace.insert(c.space, chosen);
                      announceRoomPoll(*svc, *c.room, p->pollId);
                      return FakeResponse::json(pollJson(*c.room, *p, c.space));
                  }));

    service.route("POST", QStringLiteral("/v1/rooms/:id/polls/:poll/close"),
                  inRoom(svc, false, [svc, findPoll](Ctx &c, const FakeRequest &req) {
                      FakePoll *p = findPoll(*c.room, req.params.value(QStringLiteral("poll")));
                      if (!p)
                          return FakeResponse::error(404, QStringLiteral("poll_not_found"));
                      // The poll's creator or a host may close it. Closing an already closed poll
                      // succeeds again and announces again.
                      if (p->creatorSpaceId != c.space && !c.room->isHost(c.space))
                          return FakeResponse::error(403, QStringLiteral("not_allowed"));
                      p->closed = true;
                      announceRoomPoll(*svc, *c.room, p->pollId);
                      return FakeResponse::json(pollJson(*c.room, *p, c.space));
                  }));

    // A subchannel reports the room's creation time, because no time of its own is kept.
    const auto topicJson = [](const FakeRoom &room, const QPair<QString, QString> &t) {
        return Json{{"subchannel_id", ss(t.first)},
                    {"room_id", ss(room.roomId)},
                    {"name", ss(t.second)},
                    {"created_at", ss(room.createdAt)}};
    };
    service.route("GET", QStringLiteral("/v1/rooms/:id/subchannels"),
                  inRoom(svc, false, [topicJson](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      for (const auto &t : c.room->subchannels)
                          out.push_back(topicJson(*c.room, t));
                      return FakeResponse::json(out);
                  }));
    service.route("POST", QStringLiteral("/v1/rooms/:id/subchannels"),
                  inRoom(svc, true, [svc, topicJson](Ctx &c, const FakeRequest &req) {
                      const QString name = textOr(req.json(), "name").trimmed();
                      if (name.isEmpty())
                          return FakeResponse::error(422, QStringLiteral("name_required"));
                      c.room->subchannels.append({svc->state<FakeRooms>().newId("topic"), name});
                      return FakeResponse::json(topicJson(*c.room, c.room->subchannels.last()));
                  }));
    service.route("DELETE", QStringLiteral("/v1/rooms/:id/subchannels/:topic"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      const QString id = req.params.value(QStringLiteral("topic"));
                      // `removeIf` returns how many entries were removed, so 0 means no such
                      // subchannel. Messages keep their `subchannelId`.
                      if (c.room->subchannels.removeIf([&](const auto &t) { return t.first == id; }) == 0)
                          return FakeResponse::error(404, QStringLiteral("topic_not_found"));
                      return FakeResponse::empty();
                  }));

    // Shows only reports still awaiting action.
    service.route("GET", QStringLiteral("/v1/rooms/:id/reports"), inRoom(svc, true, [](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      for (const Json &r : c.room->reports)
                          if (r["action_taken"].is_null())
                              out.push_back(r);
                      return FakeResponse::json(out);
                  }));
    service.route("POST", QStringLiteral("/v1/rooms/:id/reports/:report/action"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      // Any action text is accepted and stored. Once stored, it is no longer null,
                      // so the report drops out of the open list.
                      const QString action = textOr(req.json(), "action");
                      for (Json &r : c.room->reports)
                          if (qs(r["report_id"].get<std::string>()) == req.params.value(QStringLiteral("report"))) {
                              r["action_taken"] = ss(action);
                              r["reviewed_at"] = ss(nowIso());
                              return FakeResponse::empty();
                          }
                      return FakeResponse::error(404, QStringLiteral("report_not_found"));
                  }));

    // Shows only flags whose status is still "pending".
    service.route("GET", QStringLiteral("/v1/rooms/:id/flagged"), inRoom(svc, true, [](Ctx &c, const FakeRequest &) {
                      Json out = Json::array();
                      for (const Json &f : c.room->flagged)
                          if (f["status"] == "pending")
                              out.push_back(f);
                      return FakeResponse::json(out);
                  }));
    service.route("POST", QStringLiteral("/v1/rooms/:id/flagged/:flag/resolve"),
                  inRoom(svc, true, [](Ctx &c, const FakeRequest &req) {
                      const QString action = textOr(req.json(), "action");
                      // Only "removed" and "kept" are accepted. "removed" also marks every message
                      // with the flagged id as moderated.
                      if (action != QLatin1String("removed") && action != QLatin1String("kept"))
                          return FakeResponse::error(422, QStringLiteral("invalid_action"));
                      for (Json &f : c.room->flagged) {
                          if (qs(f["flag_id"].get<std::string>()) != req.params.value(QStringLiteral("flag")))
                              continue;
                          f["status"] = ss(action);
                          f["resolved_at"] = ss(nowIso());
                          if (action == QLatin1String("removed"))
                              for (FakeRoomMessage &m : c.room->messages)
                                  if (Json(ss(m.messageId)) == f["message_id"])
                                      m.moderated = true;
                          return FakeResponse::empty();
                      }
                      return FakeResponse::error(404, QStringLiteral("flag_not_found"));
                  }));
}

} // namespace velto::test
