// The pure parts of a conversation: plaintext kinds, payment records, times, MIME
// types, the reaction toggle, menu entries and the search and sticker filters.
#include "commerce/stickers_api_service.h"
#include "conversation/chat_message.h"
#include "conversation/conversation_controller.h"
#include "wallet/payment_records.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace velto;

namespace {
DecodedEnvelope decoded(const char *json) { return decodeEnvelope(QByteArray(json)); }
DecodedEnvelope textOnly(const QString &text) { return DecodedEnvelope{text}; }
} // namespace

TEST(PlaintextEnvelope, DecodesEveryKindAndFallsBackToTheWholeText)
{
    struct Case {
        const char *plaintext;
        DecodedEnvelope expected;
    };
    DecodedEnvelope reply{QStringLiteral("네")};
    reply.replySeq = 7;
    reply.replyPreview = QStringLiteral("내일 봐요");
    DecodedEnvelope asset;
    asset.stickerAsset = QStringLiteral("heart_pulse");
    DecodedEnvelope packSticker;
    packSticker.stickerId = QStringLiteral("st-1");
    DecodedEnvelope glyph;
    glyph.sticker = QStringLiteral("👍");
    DecodedEnvelope emptyGlyph;
    emptyGlyph.sticker = QString();
    DecodedEnvelope request;
    request.paymentRequest =
        PaymentRequest{QStringLiteral("0xabc"), QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt};
    DecodedEnvelope receipt;
    receipt.paymentReceipt = PaymentReceipt{QStringLiteral("0xtx"), QStringLiteral("1"), QStringLiteral("USDC"), 8453};
    const QList<Case> cases{
        {R"({"t":"text","body":"안녕"})", textOnly(QStringLiteral("안녕"))},
        {R"({"t":"text"})", textOnly(QString())},
        {R"({"t":"text","body":null})", textOnly(QString())},
        {R"({"t":"text","body":"a","forwarded":true})", textOnly(QStringLiteral("↪ 전달된 메시지\na"))},
        {R"({"t":"text","body":"네","reply":{"seq":7,"preview":"내일 봐요"}})", reply},
        {R"({"t":"sticker","asset":"heart_pulse","sticker_id":"x"})", asset},
        {R"({"t":"sticker","sticker_id":"st-1"})", packSticker},
        {R"({"t":"sticker","glyph":"👍"})", glyph},
        {R"({"t":"sticker"})", emptyGlyph},
        {R"({"v":1,"type":"payment_request","address":"0xabc","amount":"0.5","token":"ETH","chainId":8453})", request},
        {R"({"v":1,"type":"payment_receipt","txHash":"0xtx","amount":"1","token":"USDC","chainId":8453.0,"memo":"x"})",
         receipt},
        // A payment object that does not read: an empty bubble.
        {R"({"v":1,"type":"payment_request","amount":"1","token":"ETH","chainId":8453})", DecodedEnvelope{}},
        {R"({"v":1,"type":"payment_request","address":"a","amount":"1","token":"ETH","chainId":"8453"})",
         DecodedEnvelope{}},
        // Everything else is shown whole.
        {"hello", textOnly(QStringLiteral("hello"))},
        {"[1,2]", textOnly(QStringLiteral("[1,2]"))},
        {R"({"t":"poll","q":"?"})", textOnly(QStringLiteral(R"({"t":"poll","q":"?"})"))},
        {R"({"t":5})", textOnly(QStringLiteral(R"({"t":5})"))},
        {R"({"t":"text","body":5})", textOnly(QStringLiteral(R"({"t":"text","body":5})"))},
        {R"({"t":"text","body":"a","reply":{"seq":"7"}})",
         textOnly(QStringLiteral(R"({"t":"text","body":"a","reply":{"seq":"7"}})"))},
        {R"({"t":"media","media_id":"m"})", textOnly(QStringLiteral(R"({"t":"media","media_id":"m"})"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plaintext);
        EXPECT_EQ(decoded(c.plaintext), c.expected);
    }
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
    EXPECT_EQ(decodeEnvelope(dumpJson(ref.toJson())).media, ref);
    EXPECT_THROW(decodeEnvelope(QByteArray("{\"t\":\"text\",\"body\":\"\xff\"}")), FormatError);
    EXPECT_THROW(decodeEnvelope(QByteArray("\xc3")), FormatError);
}

TEST(PaymentRecords, EncodeCompactlyWithVersionFirstAndMemoOnlyWhenPresent)
{
    PaymentRequest r{QStringLiteral("0xabc"), QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt};
    EXPECT_EQ(r.encode(),
              QByteArray(
                  R"({"v":1,"type":"payment_request","address":"0xabc","amount":"0.5","token":"ETH","chainId":8453})"));
    r.memo = QStringLiteral("점심");
    EXPECT_EQ(PaymentRequest::fromJson(parseJson(r.encode())), r);
    EXPECT_THROW(PaymentReceipt::fromJson(parseJson(R"({"txHash":"h","amount":"1","token":"ETH"})")), FormatError);
    for (const char *ok : {"0", "0.5", "12.", ".5"})
        EXPECT_TRUE(isDecimalAmount(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", ".", "1.2.3", "1e3", "-1", "1,5"})
        EXPECT_FALSE(isDecimalAmount(QString::fromLatin1(bad))) << bad;
}

TEST(ConversationFormats, TimesMimeTypesAndClientIds)
{
    const auto at = [](int h, int m) { return formatTime(QDateTime(QDate(2026, 3, 1), QTime(h, m))); };
    EXPECT_EQ(at(0, 5), QStringLiteral("오전 12:05"));
    EXPECT_EQ(at(9, 7), QStringLiteral("오전 9:07"));
    EXPECT_EQ(at(12, 30), QStringLiteral("오후 12:30"));
    EXPECT_EQ(at(23, 59), QStringLiteral("오후 11:59"));
    EXPECT_EQ(formatTime(QStringLiteral("not a time")), QString());
    EXPECT_EQ(formatTime(QDateTime(QDate(2026, 3, 1), QTime(13, 4)).toUTC().toString(Qt::ISODateWithMs)),
              QStringLiteral("오후 1:04"));

    const QList<std::pair<const char *, const char *>> mimes{{"PHOTO.PNG", "image/png"}, {"a.gif", "image/gif"},
                                                             {"a.webp", "image/webp"},   {"a.HEIC", "image/heic"},
                                                             {"noext", "image/jpeg"},    {"a.jpeg", "image/jpeg"}};
    for (const auto &[path, mime] : mimes)
        EXPECT_EQ(mimeForPath(QString::fromLatin1(path)), QString::fromLatin1(mime)) << path;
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
    EXPECT_EQ(messageMenuEntries(received, std::nullopt, true),
              (QList<E>{E::Reply, E::Forward, E::Pin, E::Delete, E::Report, E::Block}));
    EXPECT_EQ(messageMenuEntries(received, 5, false), (QList<E>{E::Reply, E::Forward, E::Unpin, E::Delete}));
    ChatMessage own{QStringLiteral("hi"), true, {}, 6};
    EXPECT_EQ(messageMenuEntries(own, std::nullopt, true),
              (QList<E>{E::Reply, E::Forward, E::Edit, E::Pin, E::Delete}));
    ChatMessage photo = own;
    photo.text.clear();
    photo.media = MediaRef{};
    ChatMessage sticker = own;
    sticker.stickerAsset = QStringLiteral("star_spin");
    ChatMessage blank{QStringLiteral("  "), true, {}, 7};
    for (const ChatMessage &m : {photo, sticker, blank})
        EXPECT_EQ(messageMenuEntries(m, std::nullopt, true), (QList<E>{E::Reply, E::Pin, E::Delete}));
    ChatMessage deleted = received;
    deleted.isDeleted = true;
    EXPECT_TRUE(messageMenuEntries(deleted, std::nullopt, true).isEmpty());
}

TEST(MessageActions, SearchFilterAndStickerChoices)
{
    ChatMessage a{QStringLiteral("Dinner at Seven"), true, {}, 1};
    ChatMessage b{QStringLiteral("seven o'clock"), false, {}, 2};
    ChatMessage gone{QStringLiteral("seven"), false, {}, 3};
    gone.isDeleted = true;
    const QList<ChatMessage> corpus{a, b, gone};
    EXPECT_EQ(filterSearch(corpus, QStringLiteral("  SEVEN ")), (QList<ChatMessage>{b, a}));
    EXPECT_TRUE(filterSearch(corpus, QStringLiteral("   ")).isEmpty());
    EXPECT_TRUE(filterSearch(corpus, QStringLiteral("eight")).isEmpty());

    EXPECT_EQ(fallbackGlyphStickers().size(), 20);
    EXPECT_EQ(fallbackGlyphStickers()[9].glyph, QStringLiteral("\u2764\uFE0F"));
    const StickerItem bare{QStringLiteral("s0")};
    const StickerItem image{QStringLiteral("s1"), std::nullopt, QStringLiteral("https://img/1.png")};
    const StickerItem glyph{QStringLiteral("s2"), QStringLiteral("🐣"), std::nullopt};
    const StickerItem emptyGlyph{QStringLiteral("s3"), QString(), std::nullopt};
    EXPECT_EQ(pickerStickers({}), fallbackGlyphStickers());
    EXPECT_EQ(pickerStickers({OwnedPack{QStringLiteral("p"), {bare, emptyGlyph}}}), fallbackGlyphStickers());
    EXPECT_EQ(pickerStickers({OwnedPack{QStringLiteral("p"), {bare, image}}, OwnedPack{QStringLiteral("q"), {glyph}}}),
              (QList<StickerItem>{image, glyph}));
    EXPECT_FALSE(emptyGlyph.isGlyph());
    EXPECT_TRUE((StickerItem{QStringLiteral("s"), QStringLiteral("x"), QStringLiteral("u")}.isGlyph()));
    EXPECT_EQ(reportReasons().size(), 7);
    EXPECT_EQ(disappearingChoices().first().seconds, 0);
}
