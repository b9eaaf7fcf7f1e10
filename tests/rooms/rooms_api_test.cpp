// The rooms client and its records: strict reading, the lenient bools where the
// service sends them as text, the content codec, and every call through the fake
// service (bodies in order, ids as single path segments, slow mode, paging, long
// answers read off the UI thread).
#include "fake_account.h"
#include "fake_rooms.h"
#include "fake_service.h"
#include "foundation/api_exception.h"
#include "foundation/json_list.h"
#include "rooms/room_events.h"
#include "rooms/rooms_api_service.h"
#include "room_people.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Parses the raw literal into the library's Json value, so each record reader below gets exactly
// the text the service would send.
Json j(const char *text) { return parseJson(QByteArray(text)); }

// An account of the fake with its own space and verified tier, and a client acting as it.
struct ApiPerson {
    // Equal to the name passed to person(), which is the id the fake's account table knows this
    // person by.
    QString accountId;
    // Set to "space-" plus the name, so every person in one test has a distinct space id and short
    // names that differ.
    QString spaceId;
    // Holds the token the fake issued, so each request from this person is authorised as that
    // account.
    AuthSession session;
    // Kept behind a pointer so the person can be returned by value; the client is built from the
    // session by person().
    std::unique_ptr<RoomsApiService> api;
};

// Registers the account, then edits its space and verified tier in the fake's own state before any
// request is made. The tier defaults to "none", and JoinRefusals relies on that to show that a
// tier of "gold" is refused to bob.
ApiPerson person(FakeService &service, const QString &name, const QString &tier = QStringLiteral("none"))
{
    const QString token = addAccountWithToken(service, name);
    FakeAccount *account = service.state<FakeAccounts>().byId(name);
    account->spaceId = QStringLiteral("space-") + name;
    account->verifiedTier = tier;
    ApiPerson p{
        name, account->spaceId, AuthSession{name, QStringLiteral("dev"), account->spaceId, token, QString()}, {}};
    // The client reads the session through the facade, so it sees the token and space id set in
    // the two lines above.
    p.api = std::make_unique<RoomsApiService>(AuthSessionFacade(p.session), standardRestOptions(service.apiBase()));
    return p;
}

} // namespace

TEST(RoomRecords, ReadWhatTheServiceSendsAndKeepTheirDefaults)
{
    const RoomListItem bare = RoomListItem::fromJson(j(R"({"room_id":"r1","title":"t"})"));
    // A list item with only id and title keeps these defaults: no topic, category "general", zero
    // members, an empty breakdown and both flags false.
    EXPECT_EQ(bare, (RoomListItem{QStringLiteral("r1"), QStringLiteral("t"), std::nullopt, QStringLiteral("general"), 0,
                                  TrustBreakdown{}, false, false}));
    const RoomListItem full =
        RoomListItem::fromJson(j(R"({"room_id":"r1","title":"t","topic":"주제","category":"tech","member_count":12.9,
              "trust_breakdown":{"gold_pct":50,"persona_pct":30,"incognito_pct":20},
              "moderation_badge":"TRUE","is_joined":1,"entry_mode":"open","created_at":null})"));
    // A fractional count is cut toward zero, so 12.9 becomes 12.
    EXPECT_EQ(full.memberCount, 12);
    // The percentages are stored as fractions: gold_pct 50 becomes 0.5, persona 30 becomes 0.3 and
    // incognito 20 becomes 0.2.
    EXPECT_DOUBLE_EQ(full.trustBreakdown.gold, 0.5);
    EXPECT_DOUBLE_EQ(full.trustBreakdown.persona, 0.3);
    EXPECT_DOUBLE_EQ(full.trustBreakdown.incognito, 0.2);
    EXPECT_TRUE(full.moderationBadge); // text that reads true in any case
    EXPECT_FALSE(full.isJoined);       // a number is never true

    const RoomResponse detail = RoomResponse::fromJson(j(R"({"room_id":"r","title":"t","slow_mode_seconds":3.7})"));
    // Unlike the list item, the detail record leaves a missing breakdown as nullopt instead of an
    // empty breakdown.
    EXPECT_FALSE(detail.trustBreakdown.has_value());
    // The seconds are cut the same way, so 3.7 becomes 3.
    EXPECT_EQ(detail.slowModeSeconds, 3);

    const RoomMember member = RoomMember::fromJson(j(R"({"space_id":"abcdefghijkl","room_alias":"   "})"));
    // A member with no tier label reads as "incognito" and a member with no role reads as
    // "member".
    EXPECT_EQ(member.trustLabel, QStringLiteral("incognito"));
    EXPECT_EQ(member.role, QStringLiteral("member"));
    // An alias of only spaces is passed over, so the name falls back to the short space id: an
    // ellipsis followed by the last eight characters of "abcdefghijkl".
    EXPECT_EQ(member.displayName(), QStringLiteral("…efghijkl"));

    const RoomMessage message = RoomMessage::fromJson(j(R"({"message_id":"m","seq":4})"));
    EXPECT_EQ(message.trustLabel, QString()); // unlike a member, a message names no default tier
    EXPECT_EQ(message.senderRole, QStringLiteral("member"));
    EXPECT_FALSE(message.isModerated);

    const PollOut poll = PollOut::fromJson(
        j(R"({"poll_id":"p","room_id":"r","question":"q?","options":[{"option_id":"a","text":"A","vote_count":2},
              {"option_id":"b","text":"B"}],"my_votes":["a"],"total_voters":2})"));
    EXPECT_EQ(poll.options, (QList<PollOption>{{QStringLiteral("a"), QStringLiteral("A"), 2},
                                               {QStringLiteral("b"), QStringLiteral("B"), 0}}));
    EXPECT_EQ(poll.myVotes, QStringList{QStringLiteral("a")});

    const FlaggedMessage flagged =
        FlaggedMessage::fromJson(j(R"({"flag_id":"f","message_id":"m9","status":"pending"})"));
    EXPECT_EQ(flagged.messageId, QStringLiteral("m9"));
    // A flag sent without a rule_code reads as an empty string.
    EXPECT_EQ(flagged.ruleCode, QString());

    // copyWith replaces only the third field. The query and category carry over unchanged.
    EXPECT_EQ((RoomsQuery{QStringLiteral("q"), QStringLiteral("tech"), QString()}.copyWith(QStringLiteral("new"))),
              (RoomsQuery{QStringLiteral("q"), QStringLiteral("tech"), QStringLiteral("new")}));
}

TEST(RoomRecords, RefuseMissingAndMistypedKeysWithAFormatError)
{
    // Each case pairs a label, printed when the case fails, with a reader that must throw.
    const struct {
        const char *what;
        std::function<void()> read;
    } cases[] = {
        {"room without title", [] { RoomListItem::fromJson(j(R"({"room_id":"r"})")); }},
        {"room id as number", [] { RoomListItem::fromJson(j(R"({"room_id":1,"title":"t"})")); }},
        {"dropped key of the wrong type",
         [] { RoomListItem::fromJson(j(R"({"room_id":"r","title":"t","entry_mode":3})")); }},
        {"breakdown not an object",
         [] { RoomListItem::fromJson(j(R"({"room_id":"r","title":"t","trust_breakdown":[]})")); }},
        {"share as text", [] { TrustBreakdown::fromJson(j(R"({"gold_pct":"50"})")); }},
        {"detail member count as text",
         [] { RoomResponse::fromJson(j(R"({"room_id":"r","title":"t","member_count":"3"})")); }},
        {"self as text", [] { RoomMember::fromJson(j(R"({"is_self":"true"})")); }},
        {"message without seq", [] { RoomMessage::fromJson(j(R"({"message_id":"m"})")); }},
        {"message seq as text", [] { RoomMessage::fromJson(j(R"({"message_id":"m","seq":"1"})")); }},
        {"moderated as text", [] { RoomMessage::fromJson(j(R"({"message_id":"m","seq":1,"is_moderated":"true"})")); }},
        {"poll without room id", [] { PollOut::fromJson(j(R"({"poll_id":"p","question":"q"})")); }},
        {"vote that is not text",
         [] { PollOut::fromJson(j(R"({"poll_id":"p","room_id":"r","question":"q","my_votes":[1]})")); }},
        {"option without text", [] { PollOption::fromJson(j(R"({"option_id":"a"})")); }},
        {"topic without room id", [] { RoomSubchannel::fromJson(j(R"({"subchannel_id":"s","name":"n"})")); }},
        {"report without id", [] { RoomReport::fromJson(j(R"({"report_reason":"spam"})")); }},
        {"flag without id", [] { FlaggedMessage::fromJson(j(R"({"rule_code":"x"})")); }},
        {"join request message as number", [] { JoinRequest::fromJson(j(R"({"join_message":3})")); }},
        {"not an object", [] { RoomMessage::fromJson(j(R"([1])")); }},
    };
    // Every case must throw FormatError specifically, not some other exception.
    for (const auto &c : cases)
        EXPECT_THROW(c.read(), FormatError) << c.what;
}

TEST(RoomContent, TravelsAsBase64AndUnreadableTextIsEmpty)
{
    // Covers the empty string, one and two characters (which give different padding lengths),
    // multi-byte text with an emoji, and a newline.
    for (const QString &text : {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("안녕하세요 👋"),
                                QStringLiteral("line\nbreak")}) {
        const QString wire = encodeContent(text);
        // The length being a multiple of four shows the encoder pads its output.
        EXPECT_EQ(wire.size() % 4, 0) << qPrintable(text);
        EXPECT_EQ(decodeRoomContent(wire), text);
        // The message reader decodes the content field on the way in, so the record holds plain
        // text.
        EXPECT_EQ(RoomMessage::fromJson(Json{{"message_id", "m"}, {"seq", 1}, {"content", ss(wire)}}).content, text);
    }
    // Empty text encodes to an empty string rather than to padding.
    EXPECT_EQ(encodeContent(QString()), QString());
    // Each wire string is paired with the text it must decode to. The decoder accepts the URL
    // alphabet and missing padding, and it turns anything that is not valid base64 or valid UTF-8
    // into an empty string.
    const struct {
        QString wire;
        QString text;
    } decoded[] = {
        {QStringLiteral("7JWI64WV"), QStringLiteral("안녕")},
        {QStringLiteral("fn5-"), QStringLiteral("~~~")}, // the URL alphabet
        {QStringLiteral("fn4"), QStringLiteral("~~")},   // unpadded
        {QStringLiteral("YQ"), QStringLiteral("a")},
        {QStringLiteral("not base64!"), QString()},
        {QStringLiteral("/w=="), QString()}, // the byte 0xFF is not UTF-8
    };
    for (const auto &c : decoded)
        EXPECT_EQ(decodeRoomContent(c.wire), c.text) << qPrintable(c.wire);
    // Unreadable content does not make the whole message fail; only that field comes back empty.
    EXPECT_EQ(RoomMessage::fromJson(j(R"({"message_id":"m","seq":1,"content":"%%%"})")).content, QString());
}

TEST(RoomRecords, ShortNamesAndRetryAfterSeconds)
{
    const struct {
        QString spaceId;
        QString shortName;
    } names[] = {{QString(), QString()},
                 {QStringLiteral("12345678"), QStringLiteral("12345678")},
                 {QStringLiteral("123456789"), QStringLiteral("…23456789")},
                 {QStringLiteral("space-abcdefgh-1234"), QStringLiteral("…fgh-1234")}};
    for (const auto &c : names) {
        EXPECT_EQ(shortSpaceId(c.spaceId), c.shortName);
        // The short name of a message sender and the display name of a join request both use the
        // same shortening.
        EXPECT_EQ((RoomMessage{QStringLiteral("m"), 1, c.spaceId}.senderShort()), c.shortName);
        EXPECT_EQ(JoinRequest{c.spaceId}.displayName(), c.shortName);
    }
    // A non-blank alias is returned exactly as written, including its surrounding spaces.
    EXPECT_EQ((RoomMember{QStringLiteral("123456789"), QStringLiteral(" 별명 ")}.displayName()),
              QStringLiteral(" 별명 "));

    const struct {
        std::optional<QByteArray> header;
        int seconds;
    } waits[] = {{std::nullopt, 5},        {QByteArray("7"), 7},
                 {QByteArray(" 12 "), 12}, {QByteArray(""), 5},
                 {QByteArray("-3"), 5},    {QByteArray("+3"), 5},
                 {QByteArray("2.5"), 5},   {QByteArray("Wed, 21 Oct 2026 07:28:00 GMT"), 5}};
    for (const auto &c : waits)
        EXPECT_EQ(retryAfterSeconds(c.header), c.seconds) << (c.header ? c.header->constData() : "none");
    // The exception's text names the wait, which gives a failure message something to show.
    EXPECT_STREQ(SlowModeException(7).what(), "SlowModeException(retryAfter: 7)");
}

TEST(RoomsApiService, SendsOrderedBodiesAndOnlyTheQueryItemsThatAreSet)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    ApiPerson alice = person(service, QStringLiteral("alice"));

    runTask(alice.api->listRooms(QStringLiteral("전체"), QString(), QString()));
    runTask(alice.api->listRooms(QStringLiteral("tech"), QStringLiteral("커피 & 차"), QStringLiteral("popular")));
    const QList<FakeRequest> lists = service.requestsTo("GET", QStringLiteral("/v1/rooms"));
    ASSERT_EQ(lists.size(), 2);
    // The category 전체 is left out along with the empty search and sort, so the query holds only
    // limit=50.
    EXPECT_EQ(lists[0].query.toString(), QStringLiteral("limit=50"));
    // Decoding fully gives back the ampersand and the spaces; this shows the search text was
    // encoded as one value and did not split into extra query items.
    EXPECT_EQ(lists[1].query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("커피 & 차"));
    EXPECT_EQ(lists[1].query.queryItemValue(QStringLiteral("category")), QStringLiteral("tech"));
    EXPECT_EQ(lists[1].query.queryItemValue(QStringLiteral("sort")), QStringLiteral("popular"));
    EXPECT_EQ(lists[1].query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));

    const RoomResponse created = runTask(alice.api->createRoom({.title = QStringLiteral("방"),
                                                                .category = QStringLiteral("tech"),
                                                                .entryMode = QStringLiteral("open"),
                                                                .trustLevelRequired = QStringLiteral("persona")}));
    // The body keys come in a fixed order. Fields the caller did not set are filled in, with
    // visibility "public" and capacity_tier "free".
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/rooms")).last().body,
              QByteArray(R"({"title":"방","category":"tech","visibility":"public","entry_mode":"open",)"
                         R"("capacity_tier":"free","trust_level_required":"persona"})"));
    // Only the creator's answer carries the admin code and invite link, and the password and
    // invite tests depend on that link.
    EXPECT_TRUE(created.adminCode.has_value());
    EXPECT_TRUE(created.inviteLink.has_value());

    ApiPerson bob = person(service, QStringLiteral("bob"));
    const QString joinPath = QStringLiteral("/v1/rooms/%1/join").arg(created.roomId);
    // Each case pairs the join values with the exact body they must produce. Empty alias, password
    // and token are left out of the body, not sent as blanks.
    const struct {
        JoinRoomValues values;
        QByteArray body;
    } joins[] = {
        {{QStringLiteral("persona"), QString()}, R"({"requested_tier":"persona"})"},
        {{QStringLiteral("persona"), QStringLiteral("커피")}, R"({"requested_tier":"persona","room_alias":"커피"})"},
        {{QStringLiteral("persona"), QString(), QStringLiteral("pw"), QStringLiteral("tok")},
         R"({"requested_tier":"persona","password":"pw","invite_token":"tok"})"},
    };
    for (const auto &c : joins) {
        // Bob joins the same open room three times, and each repeat is still answered with
        // "joined".
        EXPECT_EQ(runTask(bob.api->joinRoom(created.roomId, c.values))["status"], "joined");
        EXPECT_EQ(service.requestsTo("POST", joinPath).last().body, c.body);
    }

    runTask(
        alice.api->createPoll(created.roomId, true, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("q")));
    // The poll arguments are sent as question, options and then multi_choice.
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/rooms/%1/polls").arg(created.roomId)).last().body,
              QByteArray(R"({"question":"q","options":["a","b"],"multi_choice":true})"));
    runTask(alice.api->setAnnouncement(created.roomId, std::nullopt));
    // A nullopt announcement is sent as an explicit JSON null, which clears the announcement,
    // instead of the key being left out.
    EXPECT_EQ(service.requestsTo("PUT", QStringLiteral("/v1/rooms/%1/announcement").arg(created.roomId)).last().body,
              QByteArray(R"({"announcement":null})"));
}

// Ids reach the client from routes and links: each stays one path segment.
TEST(RoomsApiService, HostileIdsStayOneEncodedPathSegment)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    ApiPerson alice = person(service, QStringLiteral("alice"));
    for (const QString &id : {QStringLiteral("../../accounts/me"), QStringLiteral("a/b"), QStringLiteral("x?y=1#z"),
                              QStringLiteral("방 %2F"), QStringLiteral(".%2E")}) {
        // Clearing the log first means indices 0 and 1 below always belong to this id's two calls.
        service.clearRequests();
        EXPECT_THROW(runTask(alice.api->getRoom(id)), ApiException) << qPrintable(id);
        EXPECT_THROW(runTask(alice.api->votePoll(QStringLiteral("r"), id, {})), ApiException) << qPrintable(id);
        // Exactly two requests show that neither id made the client send a redirected or split
        // request.
        ASSERT_EQ(service.requests().size(), 2) << qPrintable(id);
        const FakeRequest &get = service.requests()[0];
        // Once the fake decodes the path, the id reads back exactly as given after the rooms
        // prefix.
        EXPECT_EQ(get.path, QStringLiteral("/v1/rooms/") + id) << qPrintable(get.rawPath);
        // Three slashes in the raw path means each slash in the id went out percent-encoded.
        EXPECT_EQ(get.rawPath.count(QLatin1Char('/')), 3) << qPrintable(get.rawPath);
        // The "?" and "#" in an id are encoded too, so they never start a query or fragment.
        EXPECT_TRUE(get.query.isEmpty()) << qPrintable(get.rawPath);
        // Six slashes in the vote request's raw path means the poll id added no slash of its own.
        EXPECT_EQ(service.requests()[1].rawPath.count(QLatin1Char('/')), 6)
            << qPrintable(service.requests()[1].rawPath);
    }
    // Dot segments would climb the path whatever their encoding, and an empty id names
    // another resource: they are refused before anything is sent.
    service.clearRequests();
    // These ids fail with ArgumentError rather than an ApiException, because they are rejected
    // before sending. Both the room id position and the member id position are checked.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(runTask(alice.api->getRoom(id)), ArgumentError) << qPrintable(id);
        EXPECT_THROW(runTask(alice.api->kickMember(QStringLiteral("r"), id)), ArgumentError) << qPrintable(id);
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(RoomsApiService, JoinRefusalsNameTheirReason)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    ApiPerson alice = person(service, QStringLiteral("alice"), QStringLiteral("gold"));
    ApiPerson bob = person(service, QStringLiteral("bob"));
    const RoomResponse pw = runTask(alice.api->createRoom({.title = QStringLiteral("암호방"),
                                                           .entryMode = QStringLiteral("password"),
                                                           .password = QStringLiteral("sesame"),
                                                           .trustLevelRequired = QStringLiteral("persona")}));
    const RoomResponse invite =
        runTask(alice.api->createRoom({.title = QStringLiteral("초대방"), .entryMode = QStringLiteral("invite")}));
    const RoomResponse approval =
        runTask(alice.api->createRoom({.title = QStringLiteral("승인방"), .entryMode = QStringLiteral("approval")}));
    // The invite token is the "invite" query item of the link the creator received.
    const QString token = QUrlQuery(QUrl(*invite.inviteLink)).queryItemValue(QStringLiteral("invite"));

    // Returns the status on success or the error detail on refusal, so both kinds of outcome
    // compare against a single string.
    const auto detailOf = [&](const QString &room, JoinRoomValues values) {
        try {
            return qs(runTask(bob.api->joinRoom(room, values))["status"].get<std::string>());
        } catch (const ApiException &e) {
            return e.detail();
        }
    };
    // The cases run in order against one bob. The password room's checks show that the tier is
    // judged first, then the password.
    const struct {
        QString room;
        JoinRoomValues values;
        QString outcome;
    } cases[] = {
        {pw.roomId, {QStringLiteral("gold")}, QStringLiteral("tier_not_eligible")},
        {pw.roomId, {QStringLiteral("incognito")}, QStringLiteral("trust_tier_too_low")},
        {pw.roomId, {QStringLiteral("persona")}, QStringLiteral("password_required")},
        {pw.roomId, {QStringLiteral("persona"), {}, QStringLiteral("wrong")}, QStringLiteral("password_invalid")},
        {pw.roomId, {QStringLiteral("persona"), {}, QStringLiteral("sesame")}, QStringLiteral("joined")},
        {invite.roomId, {QStringLiteral("incognito")}, QStringLiteral("invite_required")},
        {invite.roomId, {QStringLiteral("incognito"), {}, {}, token}, QStringLiteral("joined")},
        {approval.roomId, {QStringLiteral("incognito")}, QStringLiteral("pending_approval")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(detailOf(c.room, c.values), c.outcome) << qPrintable(c.outcome);

    // Bob's pending request shows his space id and no message, because he sent none.
    EXPECT_EQ(runTask(alice.api->listJoinRequests(approval.roomId)),
              (QList<JoinRequest>{JoinRequest{bob.spaceId, std::nullopt}}));
    runTask(alice.api->banMember(pw.roomId, bob.spaceId));
    // A ban beats the correct password, even though bob had already joined this room.
    EXPECT_EQ(detailOf(pw.roomId, {QStringLiteral("persona"), {}, QStringLiteral("sesame")}), QStringLiteral("banned"));
}

TEST(RoomsApiService, MessagesPageNewestFirstAndSlowModeSaysHowLongToWait)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    ApiPerson alice = person(service, QStringLiteral("alice"));
    ApiPerson bob = person(service, QStringLiteral("bob"));
    const RoomResponse room = runTask(alice.api->createRoom({.title = QStringLiteral("대화방")}));
    runTask(bob.api->joinRoom(room.roomId, {QStringLiteral("incognito")}));
    FakeRoom &stored = *service.state<FakeRooms>().byId(room.roomId);
    // Adds 250 messages. Odd i is sent by members[1] and even i by members[0], and each body is
    // encoded as the service stores it.
    for (int i = 1; i <= 250; ++i)
        service.state<FakeRooms>().addMessage(stored, stored.members[i % 2], roomWire(QStringLiteral("글 %1").arg(i)));

    const QList<RoomMessage> newest = runTask(bob.api->getMessages(room.roomId, std::nullopt));
    // A page without a cursor holds 100 messages, newest first: seq 250 down to 151.
    ASSERT_EQ(newest.size(), 100);
    EXPECT_EQ(newest.first().seq, 250);
    EXPECT_EQ(newest.first().content, QStringLiteral("글 250"));
    EXPECT_EQ(newest.last().seq, 151);
    // A cursor is exclusive, so the cursor 151 starts the next page at 150.
    const QList<RoomMessage> older = runTask(bob.api->getMessages(room.roomId, std::nullopt, newest.last().seq));
    EXPECT_EQ(older.first().seq, 150);
    // Below cursor 51 only seqs 50 to 1 remain, so the page holds 50 messages.
    EXPECT_EQ(runTask(bob.api->getMessages(room.roomId, std::nullopt, 51)).size(), 50);
    EXPECT_EQ(service.requests().last().query.queryItemValue(QStringLiteral("cursor")), QStringLiteral("51"));

    EXPECT_EQ(runTask(alice.api->setSlowMode(room.roomId, 30)).slowModeSeconds, 30);
    runTask(bob.api->sendMessage(room.roomId, QStringLiteral("1"), QStringLiteral("첫 글")));
    try {
        runTask(bob.api->sendMessage(room.roomId, QStringLiteral("2"), QStringLiteral("둘째 글")));
        ADD_FAILURE() << "slow mode let the second message through";
    } catch (const SlowModeException &e) {
        // The wait is 29 or 30 seconds, depending on how much time passed between the two sends.
        EXPECT_GE(e.retryAfter(), 29);
        EXPECT_LE(e.retryAfter(), 30);
    }
    // Hosts are not slowed; a 429 elsewhere stays the client's failure.
    runTask(alice.api->sendMessage(room.roomId, QStringLiteral("3"), QStringLiteral("공지")));
    // A 429 on a route other than sending still ends in an ApiException.
    service.failNext("GET", QStringLiteral("/v1/rooms/:id/members"), 429, R"({"detail":"slow"})");
    EXPECT_THROW(runTask(bob.api->getMembers(room.roomId)), ApiException);
    service.failNext("POST", QStringLiteral("/v1/rooms/:id/messages"), 403, R"({"detail":"muted"})");
    EXPECT_THROW(runTask(bob.api->sendMessage(room.roomId, QStringLiteral("4"), QStringLiteral("x"))), ApiException);
    // The newest message is alice's announcement. The refused send and the slowed send from bob
    // left nothing behind.
    EXPECT_EQ(runTask(bob.api->getMessages(room.roomId, std::nullopt)).first().content, QStringLiteral("공지"));
}

TEST(RoomsApiService, WithoutALoginNothingLeavesTheClient)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    // The facade holds no session, so the client has no token and no space id.
    RoomsApiService api(AuthSessionFacade(std::nullopt), standardRestOptions(service.apiBase()));
    try {
        runTask(api.getRoom(QStringLiteral("r")));
        ADD_FAILURE() << "no failure";
    } catch (const StateError &e) {
        // The missing login is caught before any network call and reported with this fixed
        // message.
        EXPECT_EQ(e.message(), QStringLiteral("No access token — not authenticated"));
    }
    EXPECT_THROW(runTask(api.listRooms({}, {}, {})), StateError);
    // No request reached the fake from either call.
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(api.mySpaceId(), QString());
}

// A server that answers a page with tens of thousands of messages: reading them is
// a worker's job, and the UI thread's loop keeps turning meanwhile.
TEST(RoomsApiService, ALongMessagePageIsReadOffTheUiThread)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    ApiPerson alice = person(service, QStringLiteral("alice"));
    const RoomResponse room = runTask(alice.api->createRoom({.title = QStringLiteral("대화방")}));
    // Large enough that reading the page takes a measurable time on the thread that runs the test.
    constexpr int kLong = 20000;
    Json page = Json::array();
    for (int seq = kLong; seq > 0; --seq)
        page.push_back({{"message_id", "m-" + std::to_string(seq)}, {"seq", seq}, {"content", "7JWI64WV"}});
    const QByteArray body = QByteArray::fromStdString(page.dump());
    // How long the UI thread takes to read it itself.
    QElapsedTimer reading;
    reading.start();
    // This synchronous read sets the baseline that the event loop's longest turn is compared
    // against.
    ASSERT_EQ(readJsonList<RoomMessage>(body, "messages", &RoomMessage::fromJson).size(), kLong);
    const qint64 readMs = reading.elapsed();

    // A failNext with status 200 makes the fake answer the next page request with this large body.
    service.failNext("GET", QStringLiteral("/v1/rooms/:id/messages"), 200, body);
    // Fires on every turn of the loop: the longest gap between two is the longest turn.
    qint64 longestTurn = 0;
    QElapsedTimer sinceLast;
    QTimer tick;
    tick.setInterval(0);
    // A zero-interval timer fires once per turn of the loop. restart() returns the gap since the
    // previous firing and starts timing again.
    QObject::connect(&tick, &QTimer::timeout, [&] { longestTurn = std::max(longestTurn, sinceLast.restart()); });
    sinceLast.start();
    tick.start();
    // runTask turns the event loop while it waits, so the timer keeps firing during the whole
    // request.
    const QList<RoomMessage> read = runTask(alice.api->getMessages(room.roomId, std::nullopt));
    tick.stop();
    ASSERT_EQ(read.size(), kLong);
    EXPECT_EQ(read.first().seq, kLong);
    EXPECT_EQ(read.first().content, QStringLiteral("안녕"));
    // If the decoding ran on this thread, one turn would last about as long as readMs. Staying
    // under half of it shows the work went elsewhere.
    EXPECT_LT(longestTurn, readMs / 2) << "the read took " << readMs << " ms";
}
