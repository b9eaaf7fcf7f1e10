// The letter and thought clients: their records read strictly, their bodies in the
// service's key order, ids kept to one path segment, and the life login bound even
// when it arrives late or another space is active.
#include "core/core_providers.h"
#include "letters/daily_thoughts_api_service.h"
#include "letters/glass_letters_api_service.h"
#include "letters/letters_providers.h"
#include "letters/voice_letters_api_service.h"
#include "messaging/media_api_service.h"
#include "messaging/messaging_providers.h"
#include "fake_account.h"
#include "fake_conversations.h"
#include "fake_letters.h"
#include "fake_media.h"
#include "fake_service.h"
#include "utf8.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "test_container.h"
#include "sodium_keypair.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each case: JSON text and the record it reads as, or none for a FormatError.
template <class T>
void expectReads(const std::vector<std::pair<const char *, std::optional<T>>> &cases)
{
    // SCOPED_TRACE puts the case's JSON text on every failure inside this iteration, so one
    // failing case in a long table can be told apart from the rest.
    for (const auto &[text, expected] : cases) {
        SCOPED_TRACE(text);
        const Json json = parseJson(QByteArray(text));
        // A present expectation compares the whole record with operator==. An absent one requires
        // fromJson to throw FormatError specifically, so any other exception type fails the case.
        if (expected)
            EXPECT_EQ(T::fromJson(json), *expected);
        else
            EXPECT_THROW(T::fromJson(json), FormatError);
    }
}

// The fixture starts one fake service and registers two accounts, alice and bob. It hands out
// per-account clients of each letters service, each built fresh from a token login.
class LettersApiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ASSERT in SetUp stops the test before any account is added if the fake service cannot
        // start.
        ASSERT_TRUE(service.start());
        // Tokens are kept by account id so as() can log in again later; every client built for an
        // id shares that one token.
        for (const char *id : {"alice", "bob"})
            tokens.insert(QLatin1String(id), addAccountWithToken(service, QLatin1String(id)));
    }
    template <class S>
    S as(const QString &id, RestOptions options)
    {
        // QHash::value yields an empty QString for an id that was never registered, so a mistyped
        // id logs in with an empty token rather than failing here.
        return S(AuthSessionFacade(loginWithToken(id, tokens.value(id))), std::move(options));
    }
    GlassLettersApiService glass(const QString &id)
    {
        return as<GlassLettersApiService>(id, standardRestOptions(service.apiBase()));
    }
    VoiceLettersApiService voice(const QString &id)
    {
        // Voice clients get their own rest options rather than the standard ones; the 30000 ms
        // receive timeout checked near the end of the voice test comes from these.
        return as<VoiceLettersApiService>(id, voiceLettersRestOptions(service.apiBase()));
    }
    DailyThoughtsApiService thoughts(const QString &id)
    {
        return as<DailyThoughtsApiService>(id, standardRestOptions(service.apiBase()));
    }
    // Returns 0 when the call succeeds, the HTTP status of an ApiException, or -1 when that
    // exception carries no status. Exceptions of any other type are not caught and reach the test.
    int statusOf(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const ApiException &e) {
            return e.status().value_or(-1);
        }
        return 0;
    }

    FakeService service;
    QHash<QString, QString> tokens;
};

} // namespace

TEST(LetterRecords, ReadStrictlyWithTheirDefaults)
{
    // The bare record holds only the id. A missing key and an explicit null both have to read as
    // this same default record.
    PoolLetter bare;
    bare.id = QStringLiteral("a");
    // Optional fields are still type-checked: a tag list with a number, a string where a list
    // belongs, a string is_read or a numeric expires_at each throw. expires_at is checked by type
    // but plays no part in the comparison.
    expectReads<PoolLetter>({
        {R"({"id":"a"})", bare},
        {R"({"id":"a","body":null,"tags":null,"sender_handle":null,"is_read":null,"expires_at":null})", bare},
        {R"({"id":"a","body":"안녕","tags":["#감사","#산책"],"sender_handle":"별빛-07","is_read":true,"expires_at":"x"})",
         PoolLetter{"a", "안녕", {"#감사", "#산책"}, "별빛-07", true}},
        {R"({"body":"x"})", std::nullopt},
        {R"({"id":7})", std::nullopt},
        {R"({"id":"a","tags":["#감사",3]})", std::nullopt},
        {R"({"id":"a","tags":"#감사"})", std::nullopt},
        {R"({"id":"a","is_read":"yes"})", std::nullopt},
        {R"({"id":"a","expires_at":5})", std::nullopt},
    });
    // Builds the expected own letter with id "g", empty body and handle, so each case varies only
    // the status and the conversation id.
    const auto own = [](GlassLetterStatus s, std::optional<QString> conv = {}) {
        return GlassLetter{"g", "", s, "", std::move(conv)};
    };
    // A status that is missing, null or unknown, including the differently cased "Replied", falls
    // back to sent. A non-string status throws, as do wrongly typed filter_gender,
    // filter_age_range and tags, though none of these reach the compared record.
    expectReads<GlassLetter>({
        {R"({"id":"g"})", own(GlassLetterStatus::sent)},
        {R"({"id":"g","status":null})", own(GlassLetterStatus::sent)},
        {R"({"id":"g","status":"sent"})", own(GlassLetterStatus::sent)},
        {R"({"id":"g","status":"Replied"})", own(GlassLetterStatus::sent)},
        {R"({"id":"g","status":"replied","conversation_id":"c1"})", own(GlassLetterStatus::replied, "c1")},
        {R"({"id":"g","status":"expired"})", own(GlassLetterStatus::expired)},
        {R"({"id":"g","status":"blocked","conversation_id":null})", own(GlassLetterStatus::blocked)},
        {R"({"id":"g","status":1})", std::nullopt},
        {R"({"id":"g","tags":[1]})", std::nullopt},
        {R"({"id":"g","filter_gender":false})", std::nullopt},
        {R"({"id":"g","filter_age_range":[]})", std::nullopt},
    });
    // The reply result has no default: an empty object and a null conversation_id both throw.
    expectReads<GlassLetterReplyResult>({{R"({"conversation_id":"c"})", GlassLetterReplyResult{"c"}},
                                         {R"({})", std::nullopt},
                                         {R"({"conversation_id":null})", std::nullopt}});

    PoolVoiceLetter bareVoice;
    bareVoice.letterId = QStringLiteral("v");
    // duration_ms is truncated, 12345.9 reading as 12345. A negative -0.5 yields the same record
    // as the bare one, and a string "10" throws.
    expectReads<PoolVoiceLetter>({
        {R"({"letter_id":"v"})", bareVoice},
        {R"({"letter_id":"v","duration_ms":12345.9,"interest_tags":["#밤"],"sender_handle":"별빛-3"})",
         PoolVoiceLetter{"v", "별빛-3", 12345, {"#밤"}}},
        {R"({"letter_id":"v","duration_ms":-0.5})", bareVoice},
        {R"({"letter_id":"v","sender_handle":4})", std::nullopt},
        {R"({"letter_id":"v","duration_ms":"10"})", std::nullopt},
        {R"({"letter_id":"v","interest_tags":[null]})", std::nullopt},
        {R"({"letter_id":null})", std::nullopt},
    });
    // Builds the expected own voice letter with id "v", varying only status, created time and
    // reply conversation.
    const auto mine = [](VoiceLetterStatus s, QString created = {}, std::optional<QString> conv = {}) {
        return VoiceLetter{"v", s, std::move(created), std::move(conv)};
    };
    // Status matching is exact: "WITHDRAWN" and the unknown "sunk" fall back to floating. listened
    // and expires_at are type-checked but never compared.
    expectReads<VoiceLetter>({
        {R"({"letter_id":"v"})", mine(VoiceLetterStatus::floating)},
        {R"({"letter_id":"v","status":"WITHDRAWN"})", mine(VoiceLetterStatus::floating)},
        {R"({"letter_id":"v","status":"sunk"})", mine(VoiceLetterStatus::floating)},
        {R"({"letter_id":"v","status":"withdrawn"})", mine(VoiceLetterStatus::withdrawn)},
        {R"({"letter_id":"v","status":"delivered"})", mine(VoiceLetterStatus::delivered)},
        {R"({"letter_id":"v","status":"expired","created_at":"t"})", mine(VoiceLetterStatus::expired, "t")},
        {R"({"letter_id":"v","status":"replied","reply_conv_id":"c"})", mine(VoiceLetterStatus::replied, {}, "c")},
        {R"({"letter_id":"v","reply_conv_id":null,"listened":true,"expires_at":"t"})",
         mine(VoiceLetterStatus::floating)},
        {R"({"letter_id":"v","listened":"yes"})", std::nullopt},
        {R"({"letter_id":"v","expires_at":1})", std::nullopt},
        {R"({"letter_id":"v","status":true})", std::nullopt},
    });
    // The listen result needs playback_url; an empty object throws.
    expectReads<VoiceLetterListenResult>(
        {{R"({"playback_url":"https://x/a"})", VoiceLetterListenResult{"https://x/a"}}, {R"({})", std::nullopt}});
    expectReads<VoiceLetterReplyResult>(
        {{R"({"conversation_id":"c"})", VoiceLetterReplyResult{"c"}}, {R"({"conversation_id":2})", std::nullopt}});

    PoolThought bareThought;
    bareThought.id = QStringLiteral("t");
    // A thought needs a string id. did_resonate must be a boolean (1 throws) and tag must be a
    // single string, not a list.
    expectReads<PoolThought>({
        {R"({"id":"t"})", bareThought},
        {R"({"id":"t","body":"b","tag":"#밤","sender_handle":"달빛-1","did_resonate":true,"expires_at":null})",
         PoolThought{"t", "b", "#밤", "달빛-1", true}},
        {R"({"body":"b"})", std::nullopt},
        {R"({"id":"t","did_resonate":1})", std::nullopt},
        {R"({"id":"t","tag":["#밤"]})", std::nullopt},
    });
    // resonance_count is truncated the same way as voice durations: 2.7 reads as 2.
    EXPECT_EQ(DailyThought::fromJson(parseJson(R"({"id":"d","resonance_count":2.7})")).resonanceCount, 2);
    EXPECT_THROW(DailyThought::fromJson(parseJson(R"({"id":"d","resonance_count":"2"})")), FormatError);
    EXPECT_THROW(DailyThought::fromJson(parseJson(R"({"id":"d","did_resonate":"no"})")), FormatError);
    // A JSON array where an object is expected throws instead of reading as an empty record.
    expectReads<ThoughtReplyResult>({{R"({"conversation_id":"c"})", ThoughtReplyResult{"c"}}, {R"([])", std::nullopt}});
}

TEST(LetterRecords, ThrownVoiceLetterBodyKeepsOrderAndLeavesOutWhatIsNotGiven)
{
    // The letter fields run in order: media id, duration, tags, gender filter, age group filter,
    // transcript. This is the order of the keys the body is expected to carry.
    const struct {
        ThrowVoiceLetter letter;
        const char *body;
    } cases[] = {
        {{"m1", 4200, {}, {}, {}, {}}, R"({"media_object_id":"m1","duration_ms":4200})"},
        {{"m1", 4200, {"#밤"}, {}, {}, {}}, R"({"media_object_id":"m1","duration_ms":4200,"interest_tags":["#밤"]})"},
        {{"m1", 1, {"a", "b"}, "여성", "20대", "안녕"},
         R"({"media_object_id":"m1","duration_ms":1,"interest_tags":["a","b"],"gender_filter":"여성","age_group_filter":"20대","transcript":"안녕"})"},
        {{"m1", 1, {}, {}, "30대", {}}, R"({"media_object_id":"m1","duration_ms":1,"age_group_filter":"30대"})"},
    };
    // Compared byte for byte after dumpJson, so key order matters as well as content. Empty tags
    // and unset optionals must be left out, not written as null or [].
    for (const auto &c : cases)
        EXPECT_EQ(dumpJson(c.letter.toJson()), QByteArray(c.body));
    const QString id = VoiceLettersApiService::newClientMessageId();
    // A client message id is "c" followed by exactly 13 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^c[0-9a-f]{13}$")).match(id).hasMatch()) << id.toStdString();
}

TEST_F(LettersApiTest, GlassLettersRoundTripAndSendOnlyTheGivenKeys)
{
    auto alice = glass("alice");
    auto bob = glass("bob");
    // Both accounts start from an empty pool and an empty sent list on a fresh service.
    EXPECT_EQ(runTask(bob.fetchPool()), QList<PoolLetter>{});
    EXPECT_EQ(runTask(alice.fetchMine()), QList<GlassLetter>{});

    // With no tags and no filters, the request body holds only the body key.
    const GlassLetter plain = runTask(alice.send(QStringLiteral("밤하늘"), {}, std::nullopt, std::nullopt));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"body":"밤하늘"})"));
    // Keys appear in the order body, tags, filter_gender; the unset age filter is omitted.
    runTask(alice.send(QStringLiteral("산책"), {"#감사", "#산책"}, QStringLiteral("여성"), std::nullopt));
    EXPECT_EQ(service.requests().last().body,
              QByteArray(R"({"body":"산책","tags":["#감사","#산책"],"filter_gender":"여성"})"));
    EXPECT_EQ(plain.status, GlassLetterStatus::sent);

    // The pool leaves out the account's own letters.
    EXPECT_EQ(runTask(alice.fetchPool()), QList<PoolLetter>{});
    // Bob sees both of Alice's letters. pool[0] carries the second letter's tags, so the pool
    // lists the newest letter first.
    const QList<PoolLetter> pool = runTask(bob.fetchPool());
    ASSERT_EQ(pool.size(), 2);
    EXPECT_EQ(pool[0].tags, (QStringList{"#감사", "#산책"}));

    runTask(bob.report(pool[0].id, QStringLiteral("스팸 또는 광고")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"reason":"스팸 또는 광고"})"));
    // Replying to Alice's first letter by its id opens a direct conversation holding both
    // accounts.
    const GlassLetterReplyResult reply = runTask(bob.reply(plain.id, QStringLiteral("반가워요")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"body":"반가워요"})"));
    const FakeConversation *conv = service.state<FakeConversations>().byId(reply.conversationId);
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->type, QStringLiteral("direct"));
    EXPECT_TRUE(conv->members.contains("alice") && conv->members.contains("bob"));

    // fetchMine is also newest first, so mine[1] is the first, plain letter Bob answered. mine[0]
    // is the tagged one cancelled next.
    const QList<GlassLetter> mine = runTask(alice.fetchMine());
    ASSERT_EQ(mine.size(), 2);
    EXPECT_EQ(mine[1].status, GlassLetterStatus::replied);
    EXPECT_EQ(mine[1].conversationId, reply.conversationId);
    // Cancelling is sent as a DELETE and removes the letter from the sender's list, taking it from
    // two to one.
    runTask(alice.cancel(mine[0].id));
    EXPECT_EQ(service.requests().last().method, QByteArray("DELETE"));
    EXPECT_EQ(runTask(alice.fetchMine()).size(), 1);

    // A reply without its conversation fails; so does one bad element of a list.
    service.failNext("POST", QStringLiteral("/v1/glass-letters/:id/reply"), 200, R"({"ok":true})");
    EXPECT_THROW(runTask(bob.reply(plain.id, QStringLiteral("x"))), FormatError);
    // One element lacking an id makes the whole pool read fail rather than being skipped.
    service.failNext("GET", QStringLiteral("/v1/glass-letters/pool"), 200, R"([{"id":"a"},{"body":"b"}])");
    EXPECT_THROW(runTask(bob.fetchPool()), FormatError);
    // The sent list must be a JSON array of records; a single object and an array of strings each
    // throw.
    service.failNext("GET", QStringLiteral("/v1/glass-letters/me"), 200, R"({"id":"a"})");
    EXPECT_THROW(runTask(alice.fetchMine()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/glass-letters/me"), 200, R"(["a"])");
    EXPECT_THROW(runTask(alice.fetchMine()), FormatError);
}

TEST_F(LettersApiTest, VoiceLettersListenOnceAndNeedTheSendersOwnUpload)
{
    auto alice = voice("alice");
    auto bob = voice("bob");
    // Unlike the glass sent list, an empty object answered for the voice pool reads as an empty
    // list instead of throwing.
    EXPECT_EQ(runTask(bob.getPool()), QList<PoolVoiceLetter>{});
    service.failNext("GET", QStringLiteral("/v1/voice-letters/pool"), 200, R"({})");
    EXPECT_EQ(runTask(bob.getPool()), QList<PoolVoiceLetter>{});

    // Uploads a short audio blob through a media client logged in as who and returns its media id.
    // The voice test uses it to pair one account's upload with another's letter.
    const auto upload = [&](const QString &who) {
        return runTask(MediaApiService(AuthSessionFacade(loginWithToken(who, tokens.value(who))),
                                       mediaRestOptions(service.apiBase()))
                           .uploadMedia(QByteArrayLiteral("voice bytes"), false, QStringLiteral("audio/aac")))
            .mediaId;
    };
    // Someone else's recording is refused.
    EXPECT_EQ(statusOf([&] { runTask(alice.throwLetter({upload("bob"), 3000, {}, {}, {}, {}})); }), 422);
    // With her own upload Alice's letter goes through and starts out floating.
    const VoiceLetter thrown = runTask(alice.throwLetter({upload("alice"), 3000, {"#밤"}, {}, {}, {}}));
    EXPECT_EQ(thrown.status, VoiceLetterStatus::floating);
    EXPECT_EQ(runTask(alice.getPool()), QList<PoolVoiceLetter>{});
    // Bob's pool carries the thrown duration unchanged, 3000 ms.
    const QList<PoolVoiceLetter> pool = runTask(bob.getPool());
    ASSERT_EQ(pool.size(), 1);
    EXPECT_EQ(pool[0].durationMs, 3000);

    // The playback URL points at the local fake service's host.
    const VoiceLetterListenResult heard = runTask(bob.listen(pool[0].letterId));
    EXPECT_TRUE(heard.playbackUrl.startsWith(QStringLiteral("http://127.0.0.1:")));
    // A letter can be listened to once; the second listen answers 410.
    EXPECT_EQ(statusOf([&] { runTask(bob.listen(pool[0].letterId)); }), 410);

    const VoiceLetterReplyResult reply = runTask(bob.reply(pool[0].letterId));
    // The reply body carries exactly one key, a client_message_id string, with no message text.
    const Json sent = parseJson(service.requests().last().body);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent["client_message_id"].is_string());
    EXPECT_FALSE(reply.conversationId.isEmpty());
    runTask(bob.report(pool[0].letterId, QStringLiteral("불쾌한 내용")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"reason":"불쾌한 내용"})"));
    // skip sends no body at all.
    runTask(bob.skip(pool[0].letterId));
    EXPECT_TRUE(service.requests().last().body.isEmpty());

    // After Bob's reply, Alice's only letter is replied and names the same conversation Bob got.
    const QList<VoiceLetter> mine = runTask(alice.getMine());
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine[0].status, VoiceLetterStatus::replied);
    EXPECT_EQ(mine[0].replyConvId, reply.conversationId);
    // Withdrawing keeps the letter in Alice's list and marks it withdrawn, unlike glass cancel,
    // which removes it.
    runTask(alice.withdraw(thrown.letterId));
    EXPECT_EQ(runTask(alice.getMine())[0].status, VoiceLetterStatus::withdrawn);
    EXPECT_EQ(voice("alice").client()->options().receiveTimeoutMs, 30000);

    // One bad element, listened given as 1, fails the whole list.
    service.failNext("GET", QStringLiteral("/v1/voice-letters/me"), 200,
                     R"([{"letter_id":"a"},{"letter_id":"b","listened":1}])");
    EXPECT_THROW(runTask(alice.getMine()), FormatError);
    service.failNext("GET", QStringLiteral("/v1/voice-letters/pool"), 200, R"({"letter":"v"})");
    EXPECT_THROW(runTask(bob.getPool()), FormatError);
}

TEST_F(LettersApiTest, DailyThoughtsOncePerDayOfTheServicesClock)
{
    auto alice = thoughts("alice");
    auto bob = thoughts("bob");
    EXPECT_EQ(runTask(bob.fetchPool()), QList<PoolThought>{});
    // Thought bodies put body before tag.
    runTask(alice.send(QStringLiteral("오늘은 맑음"), QStringLiteral("#일상")));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"body":"오늘은 맑음","tag":"#일상"})"));
    // A second thought on the same day of the service's clock answers 429.
    EXPECT_EQ(statusOf([&] { runTask(alice.send(QStringLiteral("또"), QStringLiteral("#일상"))); }), 429);

    const QList<PoolThought> pool = runTask(bob.fetchPool());
    ASSERT_EQ(pool.size(), 1);
    EXPECT_FALSE(pool[0].didResonate);
    // Resonating changes didResonate as Bob sees it on the next fetch of the pool.
    runTask(bob.resonate(pool[0].id));
    EXPECT_TRUE(runTask(bob.fetchPool())[0].didResonate);
    // Thought report and reply take the text first and the id second, the reverse of the glass
    // letter report(id, reason).
    runTask(bob.report(QStringLiteral("스팸 또는 광고"), pool[0].id));
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"reason":"스팸 또는 광고"})"));
    EXPECT_TRUE(service.requests().last().path.endsWith(pool[0].id + QStringLiteral("/report")));
    EXPECT_FALSE(runTask(bob.reply(QStringLiteral("공감해요"), pool[0].id)).conversationId.isEmpty());
    EXPECT_EQ(service.requests().last().body, QByteArray(R"({"body":"공감해요"})"));

    // The next day of the service's clock allows another.
    service.state<FakeAccounts>().clockShiftMs = 24LL * 3600 * 1000;
    // After the clock shift the same account may send again; runTask would throw here if the
    // service still answered 429.
    runTask(alice.send(QStringLiteral("내일"), QStringLiteral("#일상")));
    // A pool element without an id fails the read.
    service.failNext("GET", QStringLiteral("/v1/daily-thoughts/pool"), 200, R"([{"body":"no id"}])");
    EXPECT_THROW(runTask(bob.fetchPool()), FormatError);
}

TEST_F(LettersApiTest, IdsStayOneEscapedPathSegment)
{
    auto alice = glass("alice");
    auto v = voice("alice");
    auto t = thoughts("alice");
    // Each call is paired with the route template the fake service matches requests against, so a
    // request that strays to another path is caught by countTo.
    const std::vector<std::pair<std::function<void(const QString &)>, QString>> calls = {
        {[&](const QString &id) { runTask(alice.cancel(id)); }, QStringLiteral("/v1/glass-letters/:id")},
        {[&](const QString &id) { runTask(alice.report(id, QStringLiteral("r"))); },
         QStringLiteral("/v1/glass-letters/:id/report")},
        {[&](const QString &id) { runTask(v.listen(id)); }, QStringLiteral("/v1/voice-letters/:id/listen")},
        {[&](const QString &id) { runTask(v.withdraw(id)); }, QStringLiteral("/v1/voice-letters/:id")},
        {[&](const QString &id) { runTask(t.resonate(id)); }, QStringLiteral("/v1/daily-thoughts/:id/resonate")},
    };
    // Ids holding slashes, a query, a fragment marker or leading dots must be escaped into one
    // segment. Then the request lands on the letter's own route and only the id is unknown.
    for (const QString &id : {QStringLiteral("../../accounts/me"), QStringLiteral("a/b"), QStringLiteral("x?y=1"),
                              QStringLiteral("frag#ment"), QStringLiteral("..a")}) {
        SCOPED_TRACE(id.toStdString());
        for (const auto &[call, route] : calls) {
            service.clearRequests();
            EXPECT_EQ(statusOf([&] { call(id); }), 404); // unknown, answered by the letter's own route
            // Exactly one request goes out per call. rawPath is printed on failure to show how the
            // id was escaped.
            ASSERT_EQ(service.requests().size(), 1);
            const FakeRequest &req = service.requests().first();
            EXPECT_EQ(service.countTo(req.method, route), 1) << req.rawPath.toStdString();
        }
    }
    // Dot segments would be resolved away into another path: refused before sending.
    service.clearRequests();
    // An empty id, "." and ".." each throw ArgumentError from the client itself.
    for (const QString &id : {QString(), QStringLiteral("."), QStringLiteral("..")})
        for (const auto &[call, route] : calls)
            EXPECT_THROW(call(id), ArgumentError) << id.toStdString() << route.toStdString();
    // None of the refused ids produced a request.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(LettersApiTest, NoLifeLoginFailsBeforeAnyRequest)
{
    const RestOptions options = standardRestOptions(service.apiBase());
    // The glass and voice clients have no login at all, while the thought client has one with an
    // empty token. Both kinds must fail the same way.
    const GlassLettersApiService g(AuthSessionFacade(std::nullopt), options);
    const VoiceLettersApiService v(AuthSessionFacade(std::nullopt), options);
    const DailyThoughtsApiService t(AuthSessionFacade(loginWithToken("alice", QString())), options);
    const std::vector<std::function<void()>> calls = {
        [&] { runTask(g.fetchPool()); },
        [&] { runTask(g.send(QStringLiteral("b"), {}, {}, {})); },
        [&] { runTask(g.reply(QStringLiteral("i"), QStringLiteral("b"))); },
        [&] { runTask(g.fetchMine()); },
        [&] { runTask(v.getPool()); },
        [&] {
            runTask(v.throwLetter({QStringLiteral("m"), 1, {}, {}, {}, {}}));
        },
        [&] { runTask(v.reply(QStringLiteral("i"))); },
        [&] { runTask(v.getMine()); },
        [&] { runTask(t.send(QStringLiteral("b"), QStringLiteral("t"))); },
        [&] { runTask(t.report(QStringLiteral("r"), QStringLiteral("i"))); },
    };
    // Each call must throw StateError with this exact message. A return counts as a failure, and
    // any other exception escapes the loop and fails the test.
    for (const auto &call : calls) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const StateError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("No access token — not authenticated"));
        }
    }
    // No call reached the service.
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST(LettersProviders, FollowTheLifeLoginAndNeverTheActiveSpace)
{
    // Called before the container is built, since the providers below go through the keypair and
    // auth services.
    ensureCoreLibInstance();
    FakeService service;
    ASSERT_TRUE(service.start());
    auto container = makeTestContainer(service);
    AppContainer &c = *container;
    // Read before any login: calls fail at the bearer.
    const auto before = glassLettersApiServiceProvider(c);
    EXPECT_THROW(runTask(before->fetchPool()), StateError);
    // Read again with no change to the login, the provider hands back the same instance.
    EXPECT_EQ(glassLettersApiServiceProvider(c), before);

    // A keypair is generated before registering, the order the auth service is driven in here and
    // in the end-to-end fixture.
    runTask(ffiKeypairServiceProvider(c)->generateKeypair());
    const AuthSession life = runTask(authServiceProvider(c)->registerAccount());
    // A login stored after the first read is picked up.
    const auto glassApi = glassLettersApiServiceProvider(c);
    EXPECT_NE(glassApi, before);
    runTask(glassApi->send(QStringLiteral("첫 편지"), {}, {}, {}));
    const auto voiceApi = voiceLettersApiServiceProvider(c);
    const auto thoughtsApi = dailyThoughtsApiServiceProvider(c);
    const auto media = lifeMediaApiServiceProvider(c);

    // Switching the session and the active space to Work leaves every letters provider and the
    // life media provider on the same instances. The general media provider differs from the life
    // one.
    runTask(spaceSessionServiceProvider(c)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(c).set(VeltoSpace::Work);
    EXPECT_EQ(glassLettersApiServiceProvider(c), glassApi);
    EXPECT_EQ(voiceLettersApiServiceProvider(c), voiceApi);
    EXPECT_EQ(dailyThoughtsApiServiceProvider(c), thoughtsApi);
    EXPECT_EQ(lifeMediaApiServiceProvider(c), media);
    EXPECT_NE(mediaApiServiceProvider(c), media);
    // The recording a voice letter points at belongs to the life login even in work.
    const MediaInfo info = runTask(
        lifeMediaApiServiceProvider(c)->uploadMedia(QByteArrayLiteral("a"), false, QStringLiteral("audio/aac")));
    // The upload made while Work is active is still owned by the life account. So is the glass
    // letter sent before the switch.
    EXPECT_EQ(service.state<FakeMedia>().objects[info.mediaId].ownerAccountId, life.accountId);
    EXPECT_EQ(service.state<FakeLetters>().glass.front().authorId, life.accountId);
    // The voice letter thrown with that media while in Work is authored by the life account.
    runTask(voiceLettersApiServiceProvider(c)->throwLetter({info.mediaId, 1000, {}, {}, {}, {}}));
    EXPECT_EQ(service.state<FakeLetters>().voice.front().authorId, life.accountId);

    // The life login going away is followed too.
    runTask(authServiceProvider(c)->clearSession());
    // After the life session is cleared, the provider's client fails with StateError before any
    // request.
    EXPECT_THROW(runTask(glassLettersApiServiceProvider(c)->fetchMine()), StateError);
}
