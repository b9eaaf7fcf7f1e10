/*
 * Talks to the service's room endpoints over HTTP and turns their JSON answers into typed records.
 * Each endpoint method builds a path through roomPath and seg, which encode every path id as one
 * segment, and a JSON body, then goes through call. call sends the request with the bearer headers
 * and turns a 429 into an ApiException, except on paths ending in "/messages". Methods that return
 * data go through read, which picks list, single-record or raw-map parsing from the result type
 * and moves large lists off the UI thread. The records' fromJson functions read even the keys they
 * discard, so those keys are still type-checked. The provider functions build one service per
 * active space over that space's login.
 */
#include "rooms/rooms_api_service.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "foundation/codec.h"
#include "foundation/json_list.h"
#include "foundation/off_thread_read.h"
#include "rooms/room_events.h"

#include <QUrl>
#include <algorithm>
#include <QUrlQuery>

namespace velto {

namespace {

// Ids come from route parameters and links as well as from the service: each one is
// one path segment, whatever it holds.
// "." and ".." would be taken as steps up the path whatever their encoding, and an
// empty id names another resource: none of them is a valid id.
QString seg(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        throw ArgumentError(QStringLiteral("not a valid id: \"%1\"").arg(id));
    // Every reserved byte is escaped, so "a/b" becomes "a%2Fb" and stays one segment. Non-ASCII
    // text is escaped from its UTF-8 bytes, so the result is plain ASCII and Latin-1 is enough to
    // turn it back into a QString.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// The tail is appended unencoded. Callers put only fixed literals or seg() output there, and a
// query string such as "/messages?..." or "?pending_only=true" passes through as is.
QString roomPath(const QString &roomId, const QString &tail = {})
{
    return QStringLiteral("/rooms/") + seg(roomId) + tail;
}

// A bool read leniently: a JSON bool as it is, a string when it reads "true" in any
// letter case; anything else (numbers, absence) is false.
bool parseBool(const JsonReader &r, const char *key)
{
    // Reads the raw object rather than using the reader's typed getters, so a key of an unexpected
    // type gives false instead of failing the record: {"is_joined": 1} is false.
    if (!r.raw().contains(key))
        return false;
    const Json &v = r.raw()[key];
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_string())
        return qs(v.get<std::string>()).toLower() == QLatin1String("true");
    return false;
}

qint64 wholeOr(const JsonReader &r, const char *key, qint64 fallback)
{
    // When the reader yields no value, the fallback is used; a present number such as 12.9 reads
    // as 12.
    return r.optNumberAsInt(key).value_or(fallback);
}

template <class T>
T objectOf(const RestResponse &response, const char *what)
{
    // `what` names the record both in jsonObject's format errors and in the empty-object error
    // below, e.g. "RoomResponse: empty object".
    const Json json = response.jsonObject(what);
    // An answer of {} is refused here rather than passed to fromJson, where it would only surface
    // as some missing required key.
    if (json.empty())
        throw FormatError(QStringLiteral("%1: empty object").arg(QLatin1String(what)));
    return T::fromJson(json);
}

Json mapOf(const RestResponse &response)
{
    // An endpoint that answers with no body, or only whitespace, still yields a map (an empty
    // object) instead of a parse failure.
    if (response.body.trimmed().isEmpty())
        return Json::object();
    return response.jsonObject("response");
}

// Every request body starts as an empty object, so a body with no keys set still goes out as {}
// rather than null.
Json body() { return Json::object(); }

} // namespace

QString shortSpaceId(const QString &spaceId)
{
    // "abcdefghijkl" (12 characters) becomes "…efghijkl"; an id of exactly 8 characters is
    // returned unchanged.
    return spaceId.size() > 8 ? QStringLiteral("…") + spaceId.right(8) : spaceId;
}

// Empty text yields an empty QString without calling the encoder, so an empty message is sent as
// "".
QString encodeContent(const QString &text) { return text.isEmpty() ? QString() : base64Encode(text.toUtf8()); }

int retryAfterSeconds(const std::optional<QByteArray> &header)
{
    // A missing header gets the same 5-second default as an unreadable one.
    if (!header)
        return 5;
    // Surrounding whitespace is dropped first, so " 30 " gives 30.
    const QByteArray text = header->trimmed();
    bool ok = false;
    // toInt also fails on overflow, so a value beyond int range such as "99999999999" falls back
    // to 5.
    const int seconds = text.toInt(&ok, 10);
    // Only plain digits: "+3", "-1" or an HTTP date are not a number of seconds.
    if (!ok || text.isEmpty() || !std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        return 5;
    // "0" passes both checks and yields 0.
    return seconds;
}

TrustBreakdown TrustBreakdown::fromJson(const Json &json)
{
    const JsonReader r(json, "TrustBreakdown");
    TrustBreakdown out;
    // The service sends percentages: 25 becomes 0.25, and 150 becomes 1.5 since nothing is
    // clamped.
    out.gold = r.doubleOr("gold_pct", 0) / 100.0;
    out.persona = r.doubleOr("persona_pct", 0) / 100.0;
    out.incognito = r.doubleOr("incognito_pct", 0) / 100.0;
    return out;
}

RoomListItem RoomListItem::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomListItem");
    RoomListItem out;
    out.roomId = r.reqString("room_id");
    out.title = r.reqString("title");
    out.topic = r.optString("topic");
    // The member's initializer ("general") is the value used when the key is absent.
    out.category = r.stringOr("category", out.category);
    out.memberCount = wholeOr(r, "member_count", 0);
    const Json *trust = r.optObject("trust_breakdown");
    // Unlike RoomResponse, an absent breakdown is not left empty: reading an empty object gives
    // all three shares 0.
    out.trustBreakdown = TrustBreakdown::fromJson(trust ? *trust : Json::object());
    out.moderationBadge = parseBool(r, "moderation_badge");
    out.isJoined = parseBool(r, "is_joined");
    // Read only so that a non-string value fails the record; the results are discarded.
    r.optString("entry_mode");
    r.optString("created_at");
    return out;
}

RoomResponse RoomResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomResponse");
    RoomResponse out;
    out.roomId = r.reqString("room_id");
    out.title = r.reqString("title");
    out.inviteLink = r.optString("invite_link");
    out.adminCode = r.optString("admin_code");
    out.announcement = r.optString("announcement");
    // Left as nullopt when the key is absent, so a caller can tell "no breakdown sent" from
    // all-zero shares.
    if (const Json *trust = r.optObject("trust_breakdown"))
        out.trustBreakdown = TrustBreakdown::fromJson(*trust);
    out.slowModeSeconds = wholeOr(r, "slow_mode_seconds", 0);
    // None of these keys is kept; reading them makes a non-string value fail the record.
    for (const char *key : {"topic", "category", "entry_mode", "created_at"})
        r.optString(key);
    r.optNumberAsInt("member_count");
    return out;
}

QString RoomMember::displayName() const
{
    // Only an empty or whitespace-only alias falls through to the shortened space id.
    if (roomAlias && !roomAlias->trimmed().isEmpty())
        return *roomAlias;
    return shortSpaceId(spaceId);
}

RoomMember RoomMember::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomMember");
    RoomMember out;
    out.spaceId = r.stringOr("space_id", {});
    out.roomAlias = r.optString("room_alias");
    // The initializers ("incognito", "member") serve as the defaults when these keys are absent.
    out.trustLabel = r.stringOr("trust_label", out.trustLabel);
    out.role = r.stringOr("role", out.role);
    out.messageCount = wholeOr(r, "message_count", 0);
    out.isSelf = r.boolOr("is_self", false);
    r.optString("joined_at");
    return out;
}

JoinRequest JoinRequest::fromJson(const Json &json)
{
    const JsonReader r(json, "JoinRequest");
    JoinRequest out;
    out.spaceId = r.stringOr("space_id", {});
    out.joinMessage = r.optString("join_message");
    r.optString("trust_label");
    r.optString("requested_at");
    return out;
}

RoomMessage RoomMessage::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomMessage");
    RoomMessage out;
    out.messageId = r.reqString("message_id");
    // seq goes through the optional reader but is required: when it is absent, the record fails
    // with "a number" as the expectation. A value of 7.5 reads as 7.
    const std::optional<qint64> seq = r.optNumberAsInt("seq");
    if (!seq)
        r.fail("seq", "a number");
    out.seq = *seq;
    out.senderSpaceId = r.stringOr("sender_space_id", {});
    out.trustLabel = r.stringOr("trust_label", {});
    out.senderRole = r.stringOr("sender_role", out.senderRole);
    // Absent content is decoded from an empty string.
    out.content = decodeRoomContent(r.stringOr("content", {}));
    out.createdAt = r.stringOr("created_at", {});
    out.isModerated = r.boolOr("is_moderated", false);
    r.optString("msg_type");
    r.optString("subchannel_id");
    return out;
}

PollOption PollOption::fromJson(const Json &json)
{
    const JsonReader r(json, "PollOption");
    PollOption out;
    out.optionId = r.reqString("option_id");
    out.text = r.reqString("text");
    out.voteCount = wholeOr(r, "vote_count", 0);
    return out;
}

PollOut PollOut::fromJson(const Json &json)
{
    const JsonReader r(json, "PollOut");
    PollOut out;
    out.pollId = r.reqString("poll_id");
    // room_id is required but not kept, so a poll answer without it fails to parse.
    r.reqString("room_id");
    out.creatorSpaceId = r.stringOr("creator_space_id", {});
    out.question = r.reqString("question");
    out.multiChoice = r.boolOr("multi_choice", false);
    out.isClosed = r.boolOr("is_closed", false);
    out.totalVoters = wholeOr(r, "total_voters", 0);
    // Absent options leave the list empty. Each element is parsed as a full PollOption, so one bad
    // option fails the whole poll.
    if (const Json *options = r.optArray("options"))
        for (const Json &option : *options)
            out.options.append(PollOption::fromJson(option));
    if (const Json *votes = r.optArray("my_votes")) {
        for (const Json &vote : *votes) {
            // A single non-string entry, such as 3, fails the whole poll rather than being
            // skipped.
            if (!vote.is_string())
                r.fail("my_votes", "a list of texts");
            out.myVotes.append(qs(vote.get<std::string>()));
        }
    }
    r.optString("closes_at");
    r.optString("created_at");
    return out;
}

RoomSubchannel RoomSubchannel::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomSubchannel");
    RoomSubchannel out;
    out.subchannelId = r.reqString("subchannel_id");
    out.name = r.reqString("name");
    // Required but not kept, as in PollOut.
    r.reqString("room_id");
    r.optString("created_at");
    return out;
}

RoomReport RoomReport::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomReport");
    RoomReport out;
    out.reportId = r.reqString("report_id");
    // The wire key is "report_reason", while the field is named reason.
    out.reason = r.stringOr("report_reason", {});
    out.reasonDetail = r.optString("reason_detail");
    out.submittedAt = r.stringOr("submitted_at", {});
    for (const char *key : {"reporter_space_id", "reported_message_id", "action_taken", "reviewed_at"})
        r.optString(key);
    return out;
}

FlaggedMessage FlaggedMessage::fromJson(const Json &json)
{
    const JsonReader r(json, "FlaggedMessage");
    FlaggedMessage out;
    out.flagId = r.reqString("flag_id");
    out.ruleCode = r.stringOr("rule_code", {});
    out.matchedTerms = r.optString("matched_terms");
    out.messageId = r.optString("message_id");
    for (const char *key : {"sender_space_id", "status", "created_at", "resolved_at"})
        r.optString(key);
    return out;
}

namespace {
// Takes the options by value and returns the changed copy, so the constructor can apply it within
// its initializer list.
RestOptions withSlowModeStatus(RestOptions options)
{
    // The send reads the 429's "retry-after" header, which an exception does not carry.
    options.statusIsResponse = [](int status) { return status == 429; };
    return options;
}
} // namespace

// The space id is read once, from the login current at construction, and is empty when there is
// none.
RoomsApiService::RoomsApiService(AuthSessionFacade auth, RestOptions options)
    : RestService(auth, withSlowModeStatus(std::move(options))),
      m_mySpaceId(auth.currentSession() ? auth.currentSession()->spaceId : QString())
{}

// Every request goes through here. Endpoints that need no parsed answer await it and discard the
// response.
QCoro::Task<RestResponse> RoomsApiService::call(QByteArray method, QString path, std::optional<Json> json) const
{
    // Headers and client are fetched before the first suspension, so the request uses them as they
    // stand when the call starts.
    const HttpHeaders auth = bearer();
    const auto http = client();
    std::optional<QByteArray> raw;
    // Without a body no payload is sent at all, as for GETs, DELETEs and the bodiless POSTs.
    if (json)
        raw = dumpJson(*json);
    RestResponse response = co_await http->send(std::move(method), path, std::move(raw), auth);
    // Because of withSlowModeStatus, a 429 arrives here as a response on every path. Only a path
    // ending in "/messages", which is sendMessage's POST, hands it back to the caller.
    // getMessages' path ends in its query string, so a 429 there throws here.
    if (response.status == 429 && !path.endsWith(QLatin1String("/messages")))
        throw ApiException(ApiException::Kind::BadResponse, 429, response.body,
                           QStringLiteral("%1 answered 429").arg(path));
    co_return response;
}

namespace {
// This trait is true only for QList<T> and exposes T as Element, so read can parse each item with
// Element::fromJson.
template <class T>
struct RoomsListOf : std::false_type {};
template <class T>
struct RoomsListOf<QList<T>> : std::true_type {
    using Element = T;
};

// A list answer this long (a page of messages from a server that sends more than it
// was asked for) is read on a pool thread: thousands of records read on the UI thread
// would hold it for one long turn. A short one is read at once.
constexpr qsizetype kReadOffThreadFrom = 64 * 1024;
} // namespace

template <class T>
QCoro::Task<T> RoomsApiService::read(QByteArray method, QString path, const char *what, std::optional<Json> body) const
{
    const RestResponse r = co_await call(std::move(method), std::move(path), std::move(body));
    if constexpr (RoomsListOf<T>::value) {
        using Element = typename RoomsListOf<T>::Element;
        // A 65,535-byte body is parsed inline; a body of 65,536 bytes or more goes to a pool
        // thread.
        if (r.body.size() < kReadOffThreadFrom)
            co_return readJsonList<Element>(r.body, what, &Element::fromJson, JsonNullList::Fails);
        // The lambda holds its own copy of the body and the name pointer, so the parse does not
        // touch r while it runs on another thread.
        auto parse = [body = r.body, what] {
            return readJsonList<Element>(body, what, &Element::fromJson, JsonNullList::Fails);
        };
        co_return co_await readOffUiThread<T>(std::move(parse));
    } else if constexpr (std::is_same_v<T, Json>)
        co_return mapOf(r);
    else
        co_return objectOf<T>(r, what);
}

QCoro::Task<QList<RoomListItem>> RoomsApiService::listRooms(QString category, QString query, QString sort) const
{
    QUrlQuery q;
    if (!query.isEmpty())
        q.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(query)));
    // This one category value means "no filter" and is left out of the query.
    if (!category.isEmpty() && category != QStringLiteral("전체"))
        q.addQueryItem(QStringLiteral("category"), QString::fromLatin1(QUrl::toPercentEncoding(category)));
    if (!sort.isEmpty())
        q.addQueryItem(QStringLiteral("sort"), QString::fromLatin1(QUrl::toPercentEncoding(sort)));
    // The limit is always sent, fixed at 50.
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("50"));
    co_return co_await read<QList<RoomListItem>>("GET", QStringLiteral("/rooms?") + q.toString(QUrl::FullyEncoded),
                                                 "rooms");
}

QCoro::Task<RoomResponse> RoomsApiService::createRoom(CreateRoomValues v) const
{
    Json b = body();
    b["title"] = ss(v.title);
    // Topic and password are left out when empty, rather than sent as "".
    if (!v.topic.isEmpty())
        b["topic"] = ss(v.topic);
    b["category"] = ss(v.category);
    b["visibility"] = ss(v.visibility);
    b["entry_mode"] = ss(v.entryMode);
    if (!v.password.isEmpty())
        b["password"] = ss(v.password);
    // Fixed here, since CreateRoomValues carries no capacity tier.
    b["capacity_tier"] = "free";
    b["trust_level_required"] = ss(v.trustLevelRequired);
    co_return co_await read<RoomResponse>("POST", QStringLiteral("/rooms"), "RoomResponse", b);
}

QCoro::Task<RoomResponse> RoomsApiService::getRoom(QString roomId) const
{
    co_return co_await read<RoomResponse>("GET", roomPath(roomId), "RoomResponse");
}

QCoro::Task<Json> RoomsApiService::joinRoom(QString roomId, JoinRoomValues v) const
{
    Json b = body();
    // requested_tier is always sent, even when empty; the other three keys only when they are
    // non-empty.
    b["requested_tier"] = ss(v.requestedTier);
    if (!v.roomAlias.isEmpty())
        b["room_alias"] = ss(v.roomAlias);
    if (!v.password.isEmpty())
        b["password"] = ss(v.password);
    if (!v.inviteToken.isEmpty())
        b["invite_token"] = ss(v.inviteToken);
    co_return co_await read<Json>("POST", roomPath(roomId, QStringLiteral("/join")), "response", b);
}

QCoro::Task<void> RoomsApiService::leaveRoom(QString roomId) const
{
    // The answer body is ignored; a failure surfaces only through call.
    co_await call("POST", roomPath(roomId, QStringLiteral("/leave")));
}

QCoro::Task<RoomResponse> RoomsApiService::setSlowMode(QString roomId, int seconds) const
{
    Json b = body();
    b["seconds"] = seconds;
    // The updated room is returned, so its slowModeSeconds shows the value the service stored.
    co_return co_await read<RoomResponse>("PUT", roomPath(roomId, QStringLiteral("/slow-mode")), "RoomResponse", b);
}

QCoro::Task<RoomResponse> RoomsApiService::setAnnouncement(QString roomId, std::optional<QString> announcement) const
{
    Json b = body();
    // nullopt goes out as JSON null, while an empty QString goes out as "".
    b["announcement"] = announcement ? Json(ss(*announcement)) : Json(nullptr);
    co_return co_await read<RoomResponse>("PUT", roomPath(roomId, QStringLiteral("/announcement")), "RoomResponse", b);
}

QCoro::Task<Json> RoomsApiService::updateRoomAlias(QString roomId, QString alias) const
{
    Json b = body();
    b["room_alias"] = ss(alias);
    co_return co_await read<Json>("PATCH", roomPath(roomId, QStringLiteral("/me/alias")), "response", b);
}

QCoro::Task<QList<RoomMember>> RoomsApiService::getMembers(QString roomId) const
{
    co_return co_await read<QList<RoomMember>>("GET", roomPath(roomId, QStringLiteral("/members")), "members");
}

QCoro::Task<void> RoomsApiService::warnMember(QString roomId, QString spaceId) const
{
    // Room and member ids are encoded separately, each as its own segment.
    co_await call("POST", roomPath(roomId, QStringLiteral("/members/") + seg(spaceId) + QStringLiteral("/warn")));
}

QCoro::Task<void> RoomsApiService::muteMember(QString roomId, QString spaceId) const
{
    Json b = body();
    // The mute is fixed at 600 seconds (ten minutes); the method takes no duration.
    b["duration_seconds"] = 600;
    co_await call("POST", roomPath(roomId, QStringLiteral("/members/") + seg(spaceId) + QStringLiteral("/mute")), b);
}

QCoro::Task<void> RoomsApiService::kickMember(QString roomId, QString spaceId) const
{
    co_await call("DELETE", roomPath(roomId, QStringLiteral("/members/") + seg(spaceId)));
}

QCoro::Task<void> RoomsApiService::banMember(QString roomId, QString spaceId) const
{
    Json b = body();
    // A fixed reason is sent; the caller cannot supply one.
    b["reason"] = "admin_action";
    co_await call("POST", roomPath(roomId, QStringLiteral("/members/") + seg(spaceId) + QStringLiteral("/ban")), b);
}

QCoro::Task<QList<JoinRequest>> RoomsApiService::listJoinRequests(QString roomId) const
{
    co_return co_await read<QList<JoinRequest>>("GET", roomPath(roomId, QStringLiteral("/join-requests")),
                                                "join requests");
}

QCoro::Task<void> RoomsApiService::decideJoinRequest(QString roomId, QString spaceId, QString decision) const
{
    Json b = body();
    // The decision text is passed through as given, with no check here.
    b["decision"] = ss(decision);
    co_await call("POST",
                  roomPath(roomId, QStringLiteral("/join-requests/") + seg(spaceId) + QStringLiteral("/decision")), b);
}

QCoro::Task<QList<RoomMessage>> RoomsApiService::getMessages(QString roomId, std::optional<QString> subchannelId,
                                                             std::optional<qint64> cursor) const
{
    QUrlQuery q;
    // The cursor is sent in decimal, e.g. 4213 gives "cursor=4213".
    if (cursor)
        q.addQueryItem(QStringLiteral("cursor"), QString::number(*cursor));
    if (subchannelId)
        q.addQueryItem(QStringLiteral("subchannel"), QString::fromLatin1(QUrl::toPercentEncoding(*subchannelId)));
    // The limit is always sent, fixed at 100.
    q.addQueryItem(QStringLiteral("limit"), QStringLiteral("100"));
    co_return co_await read<QList<RoomMessage>>(
        "GET", roomPath(roomId, QStringLiteral("/messages?")) + q.toString(QUrl::FullyEncoded), "messages");
}

QCoro::Task<Json> RoomsApiService::sendMessage(QString roomId, QString clientMessageId, QString text) const
{
    Json b = body();
    b["client_message_id"] = ss(clientMessageId);
    b["msg_type"] = "text";
    // The message type is always "text", and the content goes out as base64 of its UTF-8 bytes.
    b["content"] = ss(encodeContent(text));
    const RestResponse r = co_await call("POST", roomPath(roomId, QStringLiteral("/messages")), b);
    // Only this endpoint sees a 429 as a response. "retry-after: 30" gives retryAfter() == 30, and
    // no header gives 5.
    if (r.status == 429)
        throw SlowModeException(retryAfterSeconds(r.header("retry-after")));
    // Any other answer is returned as its top-level map, or {} when the body is blank.
    co_return mapOf(r);
}

QCoro::Task<void> RoomsApiService::reportMessage(QString roomId, QString messageId, QString reason) const
{
    Json b = body();
    b["message_id"] = ss(messageId);
    b["reason"] = ss(reason);
    co_await call("POST", roomPath(roomId, QStringLiteral("/report")), b);
}

QCoro::Task<void> RoomsApiService::takedownMessage(QString roomId, QString messageId) const
{
    Json b = body();
    // A fixed takedown reason is sent; the caller cannot supply one.
    b["reason"] = "admin_takedown";
    co_await call("POST", roomPath(roomId, QStringLiteral("/messages/") + seg(messageId) + QStringLiteral("/takedown")),
                  b);
}

QCoro::Task<QList<PollOut>> RoomsApiService::getPolls(QString roomId) const
{
    co_return co_await read<QList<PollOut>>("GET", roomPath(roomId, QStringLiteral("/polls")), "polls");
}

QCoro::Task<PollOut> RoomsApiService::createPoll(QString roomId, bool multiChoice, QStringList options,
                                                 QString question) const
{
    Json b = body();
    b["question"] = ss(question);
    Json list = Json::array();
    // Options are sent in the given order, with no check on count or duplicates here.
    for (const QString &option : options)
        list.push_back(ss(option));
    b["options"] = std::move(list);
    b["multi_choice"] = multiChoice;
    co_return co_await read<PollOut>("POST", roomPath(roomId, QStringLiteral("/polls")), "PollOut", b);
}

QCoro::Task<PollOut> RoomsApiService::votePoll(QString roomId, QString pollId, QStringList optionIds) const
{
    Json b = body();
    Json list = Json::array();
    for (const QString &id : optionIds)
        list.push_back(ss(id));
    b["option_ids"] = std::move(list);
    co_return co_await read<PollOut>(
        "POST", roomPath(roomId, QStringLiteral("/polls/") + seg(pollId) + QStringLiteral("/vote")), "PollOut", b);
}

QCoro::Task<PollOut> RoomsApiService::closePoll(QString roomId, QString pollId) const
{
    // Closing sends no body; the answer is the poll as the service now holds it.
    co_return co_await read<PollOut>(
        "POST", roomPath(roomId, QStringLiteral("/polls/") + seg(pollId) + QStringLiteral("/close")), "PollOut");
}

QCoro::Task<QList<RoomSubchannel>> RoomsApiService::listSubchannels(QString roomId) const
{
    co_return co_await read<QList<RoomSubchannel>>("GET", roomPath(roomId, QStringLiteral("/subchannels")),
                                                   "subchannels");
}

QCoro::Task<RoomSubchannel> RoomsApiService::createSubchannel(QString roomId, QString name) const
{
    Json b = body();
    b["name"] = ss(name);
    co_return co_await read<RoomSubchannel>("POST", roomPath(roomId, QStringLiteral("/subchannels")), "RoomSubchannel",
                                            b);
}

QCoro::Task<void> RoomsApiService::deleteSubchannel(QString roomId, QString subchannelId) const
{
    co_await call("DELETE", roomPath(roomId, QStringLiteral("/subchannels/") + seg(subchannelId)));
}

QCoro::Task<QList<RoomReport>> RoomsApiService::listReports(QString roomId) const
{
    // The query string rides in the unencoded tail, so only pending reports are asked for.
    co_return co_await read<QList<RoomReport>>("GET", roomPath(roomId, QStringLiteral("/reports?pending_only=true")),
                                               "reports");
}

QCoro::Task<void> RoomsApiService::actOnReport(QString roomId, QString reportId, QString action) const
{
    Json b = body();
    b["action"] = ss(action);
    co_await call("POST", roomPath(roomId, QStringLiteral("/reports/") + seg(reportId) + QStringLiteral("/action")), b);
}

QCoro::Task<QList<FlaggedMessage>> RoomsApiService::listFlagged(QString roomId) const
{
    // As with reports, only pending flags are asked for.
    co_return co_await read<QList<FlaggedMessage>>(
        "GET", roomPath(roomId, QStringLiteral("/flagged?pending_only=true")), "flagged");
}

QCoro::Task<void> RoomsApiService::resolveFlagged(QString roomId, QString flagId, QString action) const
{
    Json b = body();
    b["action"] = ss(action);
    co_await call("POST", roomPath(roomId, QStringLiteral("/flagged/") + seg(flagId) + QStringLiteral("/resolve")), b);
}

std::shared_ptr<RoomsApiService> buildRoomsApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                      RestOptions options)
{
    // The login is looked up for the given space once, at build time; the service itself does not
    // follow later changes.
    return std::make_shared<RoomsApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options));
}

std::shared_ptr<RoomsApiService> roomsApiServiceProvider(AppContainer &c)
{
    // c is captured by reference, so the container must outlive the scoped provider. The API base
    // is read from settings on every build, so a rebuilt service picks up its current value.
    return spaceScoped(c, roomsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildRoomsApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

} // namespace velto
