// The pure parts of a conversation: plaintext kinds and their registry, times,
// MIME types, the reaction toggle, menu entries and the search filter.
#include "conversation/chat_message.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_kinds.h"
#include "conversation/message_kind_registry.h"
#include "kind_round_trip.h"
#include "todo_share_kind.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {
// What a plaintext decodes to among the conversation's own kinds.
DecodedEnvelope decoded(const char *json) { return MessageKinds().decode(QByteArray(json)); }
// Builds the expected result for a plaintext that carries only words: every other field of the
// envelope stays at its default, so a mismatch in reply, sharing or content shows up as a failure.
DecodedEnvelope textOnly(const QString &text) { return DecodedEnvelope{text}; }
} // namespace

TEST(PlaintextEnvelope, DecodesEveryKindAndFallsBackToTheWholeText)
{
    struct Case {
        const char *plaintext;
        DecodedEnvelope expected;
    };
    // A reply needs fields beyond the text, so its expected envelope is built here instead of
    // through textOnly.
    DecodedEnvelope reply{QStringLiteral("네")};
    reply.replySeq = 7;
    reply.replyPreview = QStringLiteral("내일 봐요");
    const QList<Case> cases{
        {R"({"t":"text","body":"안녕"})", textOnly(QStringLiteral("안녕"))},
        {R"({"t":"text"})", textOnly(QString())},
        {R"({"t":"text","body":null})", textOnly(QString())},
        {R"({"t":"text","body":"a","forwarded":true})", textOnly(QStringLiteral("↪ 전달된 메시지\na"))},
        {R"({"t":"text","body":"네","reply":{"seq":7,"preview":"내일 봐요"}})", reply},
        // Everything else is shown whole, also a kind this program does not know.
        {"hello", textOnly(QStringLiteral("hello"))},
        {"[1,2]", textOnly(QStringLiteral("[1,2]"))},
        {R"({"t":"poll","q":"?"})", textOnly(QStringLiteral(R"({"t":"poll","q":"?"})"))},
        {R"({"t":5})", textOnly(QStringLiteral(R"({"t":5})"))},
        {R"({"t":"text","body":5})", textOnly(QStringLiteral(R"({"t":"text","body":5})"))},
        {R"({"t":"text","body":"a","reply":{"seq":"7"}})",
         textOnly(QStringLiteral(R"({"t":"text","body":"a","reply":{"seq":"7"}})"))},
        {R"({"t":"media","media_id":"m"})", textOnly(QStringLiteral(R"({"t":"media","media_id":"m"})"))},
        {R"({"v":1,"type":"todo_share","title":"t"})",
         textOnly(QStringLiteral(R"({"v":1,"type":"todo_share","title":"t"})"))},
    };
    for (const Case &c : cases) {
        // Names the plaintext in any failure message, since every case shares one assertion.
        SCOPED_TRACE(c.plaintext);
        EXPECT_EQ(decoded(c.plaintext), c.expected);
    }
}

// Only the boolean true sets sharesReading. Absent, false, null, a string, a number or an array
// all leave it false, and none of them changes how the body is read.
TEST(PlaintextEnvelope, ABodySaysWhetherItsSenderSharesItsReading)
{
    struct Case {
        const char *plaintext;
        bool shares;
    };
    const QList<Case> cases{
        {R"({"t":"text","body":"a","read_receipts":true})", true},
        // Bodies of older versions and of ghosts say nothing.
        {R"({"t":"text","body":"a"})", false},
        {R"({"t":"text","body":"a","read_receipts":false})", false},
        {R"({"t":"text","body":"a","read_receipts":null})", false},
        // A word of the wrong type says nothing either, and the record reads as ever.
        {R"({"t":"text","body":"a","read_receipts":"true"})", false},
        {R"({"t":"text","body":"a","read_receipts":1})", false},
        {R"({"t":"text","body":"a","read_receipts":[true]})", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plaintext);
        // The body "a" decodes the same in every case; only sharesReading is expected to differ.
        DecodedEnvelope expected = textOnly(QStringLiteral("a"));
        expected.sharesReading = c.shares;
        EXPECT_EQ(decoded(c.plaintext), expected);
    }
    // Said beside a kind this program does not know, or a body that does not read, it
    // still counts; a plaintext that is no object says nothing.
    EXPECT_TRUE(decoded(R"({"t":"poll","read_receipts":true})").sharesReading);
    EXPECT_TRUE(decoded(R"({"t":"text","body":5,"read_receipts":true})").sharesReading);
    EXPECT_EQ(decoded(R"({"t":"text","body":5,"read_receipts":true})").text,
              QStringLiteral(R"({"t":"text","body":5,"read_receipts":true})"));
    // A plaintext that is an array is not an object, so the key inside it is ignored.
    EXPECT_FALSE(decoded(R"([{"read_receipts":true}])").sharesReading);

    // Written only when asked for, after the record's own keys.
    const MessageContent hello = textContent(TextBody{QStringLiteral("안녕")});
    EXPECT_EQ(encodeContent(hello), QByteArray(R"({"t":"text","body":"안녕"})"));
    // With the second argument true, read_receipts is appended after the record's own keys;
    // without it, the key is not written at all.
    EXPECT_EQ(encodeContent(hello, true), QByteArray(R"({"t":"text","body":"안녕","read_receipts":true})"));
}

TEST(PlaintextEnvelope, MediaRoundTripsAndInvalidUtf8IsAnError)
{
    MediaRef ref{QStringLiteral("m-1"),
                 QStringLiteral("image/png"),
                 QByteArray(32, 'k'),
                 QByteArray(12, 'n'),
                 10,
                 std::nullopt,
                 true};
    // Encoding the reference and decoding it with a fresh registry gives back the same media
    // content, so media is a built-in kind.
    EXPECT_EQ(MessageKinds().decode(dumpJson(ref.toJson())).content, mediaContent(ref));
    // Bytes that are not valid UTF-8 throw FormatError instead of falling back to the whole text,
    // both inside a JSON string and as the entire plaintext.
    EXPECT_THROW(MessageKinds().decode(QByteArray("{\"t\":\"text\",\"body\":\"\xff\"}")), FormatError);
    EXPECT_THROW(MessageKinds().decode(QByteArray("\xc3")), FormatError);
}

TEST(MessageKinds, TextAndMediaRoundTripAndReadStrictly)
{
    // The first list holds values expected to survive a round trip, including an empty TextBody.
    // The second holds plaintexts whose fields have the wrong type. The envelope shows these
    // whole, as the first test does, so they are given here as ones the kind itself refuses.
    expectKindRoundTrips<TextBody>(textKind(),
                                   {TextBody{QStringLiteral("안녕")}, TextBody{QStringLiteral("a"), true},
                                    TextBody{QStringLiteral("네"), false, 7, QStringLiteral("내일 봐요")},
                                    TextBody{QStringLiteral("x"), false, 3}, TextBody{}},
                                   {R"({"t":"text","body":5})", R"({"t":"text","body":"a","forwarded":"yes"})",
                                    R"({"t":"text","body":"a","reply":{"seq":"7"}})",
                                    R"({"t":"text","body":"a","reply":{"seq":7,"preview":2}})"});
    MediaRef photo{QStringLiteral("m-1"),
                   QStringLiteral("image/png"),
                   QByteArray(32, 'k'),
                   QByteArray(12, 'n'),
                   10,
                   std::nullopt,
                   false};
    // voice and once each copy photo and change a single field, so each optional field is
    // round-tripped on its own.
    MediaRef voice = photo;
    voice.mime = QStringLiteral("audio/mp4");
    voice.durationMs = 3200;
    MediaRef once = photo;
    once.viewOnce = true;
    expectKindRoundTrips<MediaRef>(
        mediaKind(), {photo, voice, once},
        {R"({"t":"media","media_id":7,"mime":"image/png","ck":"AA","nonce":"AA","size":1})",
         R"({"t":"media","media_id":"m","mime":"image/png","ck":"AA","nonce":"AA","size":"1"})",
         R"({"t":"media","media_id":"m","mime":"image/png","ck":"AA","nonce":"AA","size":1,"once":"yes"})"});
}

TEST(MessageKinds, AKindOfAnotherAreaReadsOnceRegisteredAndTypeComesBeforeT)
{
    const QByteArray share = R"({"v":1,"type":"todo_share","title":"장보기","items":["우유","빵"]})";
    const TodoShare record{QStringLiteral("장보기"), {QStringLiteral("우유"), QStringLiteral("빵")}};
    MessageKinds kinds;
    // A snapshot of the table is taken before registration.
    const std::shared_ptr<const MessageKinds::Table> before = kinds.table();
    kinds.add(todoShareKind(), todoShareView());
    // The snapshot still treats the record as whole text after add, so add replaces the published
    // table rather than changing the one already handed out.
    EXPECT_EQ(decodeEnvelope(*before, share), DecodedEnvelope{QString::fromUtf8(share)}); // a snapshot stays as it was
    const DecodedEnvelope decoded = kinds.decode(share);
    ASSERT_TRUE(decoded.content.as<TodoShare>());
    EXPECT_EQ(*decoded.content.as<TodoShare>(), record);
    EXPECT_EQ(decoded.content.kindPtr(), todoShareKind());
    // The view registered with the kind supplies the list preview "할 일 공유: 장보기", and the kind id
    // becomes the message's kind id.
    const ChatMessage shown = messageFromDecoded(decoded);
    EXPECT_EQ(messageKindId(shown), QStringLiteral("todo_share"));
    EXPECT_EQ(lastMessagePreview(shown), QStringLiteral("할 일 공유: 장보기"));
    // Texts the kind leaves out fall back to the message's own (none here).
    EXPECT_EQ(quotePreview(shown), QString());
    // This record carries no text of its own, so the sent body and quote preview are empty.
    EXPECT_EQ(sentRecordBody(shown), QString());
    expectKindRoundTrips<TodoShare>(
        todoShareKind(), {record, TodoShare{QStringLiteral("빈 목록"), {}}},
        {R"({"v":1,"type":"todo_share","title":["x"]})", R"({"v":1,"type":"todo_share","title":"x","items":[1]})"});

    // "type" names the kind before "t" does.
    const DecodedEnvelope both = kinds.decode(R"({"t":"text","body":"x","type":"todo_share","title":"t"})");
    EXPECT_TRUE(both.content.as<TodoShare>());
    // A kind added again under its id replaces the first; the view goes with it.
    kinds.add(todoShareKind());
    int entries = 0;
    for (const MessageKinds::Entry &e : *kinds.table())
        if (e.kind->id == QStringLiteral("todo_share")) {
            ++entries;
            EXPECT_FALSE(e.view);
        }
    EXPECT_EQ(entries, 1);

    // A record that does not name its own kind would come back as another: refused.
    MessageKind careless;
    careless.id = QStringLiteral("careless");
    careless.tag = QStringLiteral("careless");
    const MessageKindPtr kind =
        MessageKind::define<TodoShare>(std::move(careless), &TodoShare::fromJson, &TodoShare::toJson);
    EXPECT_THROW(encodeContent(MessageContent::of(kind, record)), StateError);
    // Empty content has no kind to encode and also throws StateError.
    EXPECT_THROW(encodeContent(MessageContent()), StateError);
}

TEST(ConversationFormats, TimesMimeTypesAndClientIds)
{
    // Builds a local time on a fixed day. The hour is shown on a 12-hour clock: 0:05 becomes 오전
    // 12:05, 12:30 becomes 오후 12:30, and minutes keep two digits.
    const auto at = [](int h, int m) { return formatTime(QDateTime(QDate(2026, 3, 1), QTime(h, m))); };
    EXPECT_EQ(at(0, 5), QStringLiteral("오전 12:05"));
    EXPECT_EQ(at(9, 7), QStringLiteral("오전 9:07"));
    EXPECT_EQ(at(12, 30), QStringLiteral("오후 12:30"));
    EXPECT_EQ(at(23, 59), QStringLiteral("오후 11:59"));
    // A string that does not parse as a time yields an empty string.
    EXPECT_EQ(formatTime(QStringLiteral("not a time")), QString());
    // A UTC ISO string with milliseconds is turned back into local time. 13:04 local is written
    // out in UTC and comes back as 오후 1:04.
    EXPECT_EQ(formatTime(QDateTime(QDate(2026, 3, 1), QTime(13, 4)).toUTC().toString(Qt::ISODateWithMs)),
              QStringLiteral("오후 1:04"));

    // The extension is matched without regard to case. A path with no extension, and .jpeg, both
    // map to image/jpeg.
    const QList<std::pair<const char *, const char *>> mimes{{"PHOTO.PNG", "image/png"}, {"a.gif", "image/gif"},
                                                             {"a.webp", "image/webp"},   {"a.HEIC", "image/heic"},
                                                             {"noext", "image/jpeg"},    {"a.jpeg", "image/jpeg"}};
    for (const auto &[path, mime] : mimes)
        EXPECT_EQ(mimeForPath(QString::fromLatin1(path)), QString::fromLatin1(mime)) << path;
    // The number is written in lowercase hex after a "c": 0x1a2b becomes "c1a2b".
    EXPECT_EQ(generateClientId(0x1a2b), QStringLiteral("c1a2b"));
}

TEST(MessageActions, ReactionToggle)
{
    const auto r = [](const char *e, qint64 n, bool mine) { return ReactionSummary{QString::fromUtf8(e), n, mine}; };
    struct Case {
        QList<ReactionSummary> before;
        const char *emoji;
        QList<ReactionSummary> after;
    };
    // Each user has at most one reaction. Tapping your own emoji lowers its count and drops it at
    // zero. Tapping another emoji moves your reaction: in the third case 👍 falls from 1 to 0 and
    // is dropped, while 😂 rises from 2 to 3 and is marked yours. A new emoji is appended with
    // count 1.
    const QList<Case> cases{
        {{r("👍", 3, true)}, "👍", {r("👍", 2, false)}},                   // take back
        {{r("👍", 1, true)}, "👍", {}},                                   // the last one goes
        {{r("👍", 1, true), r("😂", 2, false)}, "😂", {r("😂", 3, true)}},  // replace
        {{r("😂", 2, false)}, "👍", {r("😂", 2, false), r("👍", 1, true)}}, // new at the end
        {{}, "❤", {r("❤", 1, true)}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toggledReactions(c.before, QString::fromUtf8(c.emoji)), c.after) << c.emoji;
}

TEST(MessageActions, MenuEntriesFollowKindOwnerAndPin)
{
    using E = MessageMenuEntry;
    ChatMessage received{QStringLiteral("hi"), false, {}, 5};
    // A received message with no pin and the third argument true gets Report and Block as well as
    // the common entries.
    EXPECT_EQ(messageMenuEntries(received, std::nullopt, true),
              (QList<E>{E::Reply, E::Forward, E::Pin, E::Delete, E::Report, E::Block}));
    // With the pinned value equal to the message's 5, Unpin replaces Pin; with the third argument
    // false, Report and Block are left out.
    EXPECT_EQ(messageMenuEntries(received, 5, false), (QList<E>{E::Reply, E::Forward, E::Unpin, E::Delete}));
    ChatMessage own{QStringLiteral("hi"), true, {}, 6};
    // An own message gains Edit and never offers Report or Block.
    EXPECT_EQ(messageMenuEntries(own, std::nullopt, true),
              (QList<E>{E::Reply, E::Forward, E::Edit, E::Pin, E::Delete}));
    ChatMessage photo = own;
    photo.text.clear();
    photo.content = mediaContent(MediaRef{});
    // A kind of another area, even with words of its own, is neither forwarded nor edited.
    ChatMessage shared = own;
    shared.content = todoShareContent(TodoShare{QStringLiteral("장보기"), {}});
    ChatMessage blank{QStringLiteral("  "), true, {}, 7};
    // Media with no text, a kind from another area, and text that is only spaces all lose Forward
    // and Edit, keeping Reply, Pin and Delete.
    for (const ChatMessage &m : {photo, shared, blank})
        EXPECT_EQ(messageMenuEntries(m, std::nullopt, true), (QList<E>{E::Reply, E::Pin, E::Delete}));
    ChatMessage deleted = received;
    deleted.isDeleted = true;
    // A deleted message offers no entries at all.
    EXPECT_TRUE(messageMenuEntries(deleted, std::nullopt, true).isEmpty());
}

TEST(MessageActions, SearchFilterAndChoices)
{
    ChatMessage a{QStringLiteral("Dinner at Seven"), true, {}, 1};
    ChatMessage b{QStringLiteral("seven o'clock"), false, {}, 2};
    ChatMessage gone{QStringLiteral("seven"), false, {}, 3};
    gone.isDeleted = true;
    const QList<ChatMessage> corpus{a, b, gone};
    // The query is trimmed and matched without regard to case. Deleted messages are skipped, and
    // matches come back in reverse of the corpus order, b before a.
    EXPECT_EQ(filterSearch(corpus, QStringLiteral("  SEVEN ")), (QList<ChatMessage>{b, a}));
    // A query that is blank after trimming finds nothing rather than everything.
    EXPECT_TRUE(filterSearch(corpus, QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(filterSearch(corpus, QStringLiteral("eight")).isEmpty());

    // The report list has seven reasons, and the first disappearing choice is 0 seconds.
    EXPECT_EQ(reportReasons().size(), 7);
    EXPECT_EQ(disappearingChoices().first().seconds, 0);
}
