// How each queue kind's report becomes a card row, the shortened ids, and the hours
// typed into the matching restriction dialog.
#include "admin/mod_queue.h"
#include "admin/moderation_api_service.h"
#include "foundation/errors.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {

Json modJson(const char *text) { return parseJson(QByteArray(text)); }

struct RowCase {
    const char *name;
    ModQueueKind kind;
    const char *json;
    ModQueueRow expected;
};

// Google Test finds the printer of a parameter by this name.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; } // NOLINT(readability-identifier-naming)

class ModQueueRowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(ModQueueRowTable, ReadsTheKindsRow)
{
    const RowCase &c = GetParam();
    EXPECT_EQ(ModQueueRow::fromJson(c.kind, modJson(c.json)), c.expected) << c.name;
}

using K = ModQueueKind;
const QString kNine = QStringLiteral("abcdefghi");

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModQueueRowTable,
    ::testing::Values(
        RowCase{"pack named",
                K::stickerPack,
                R"({"pack_id":"p1","name":"고양이","code":"CAT","creator_account_id":"abcdefgh"})",
                {K::stickerPack, "p1", "고양이", "코드 CAT · 제작자 abcdefgh", "pending_review", false}},
        RowCase{"pack with empty name and no code",
                K::stickerPack,
                R"({"pack_id":"p2","name":"","status":"x"})",
                {K::stickerPack, "p2", "—", "코드 —", "x", false}},
        RowCase{"pack code stands in for the name",
                K::stickerPack,
                R"({"pack_id":"p3","code":"DOG","creator_account_id":"abcdefghi"})",
                {K::stickerPack, "p3", "DOG", "코드 DOG · 제작자 abcdefgh…", "pending_review", false}},
        RowCase{"pack with a numeric code beside its name",
                K::stickerPack,
                R"({"pack_id":"p4","name":"n","code":7})",
                {K::stickerPack, "p4", "n", "코드 7", "pending_review", false}},
        RowCase{"sticker report with detail",
                K::stickerReport,
                R"({"report_id":"r1","reason":"spam","detail":"도용","pack_id":"p"})",
                {K::stickerReport, "r1", "사유: spam", "도용", "open", false}},
        RowCase{"sticker report without detail",
                K::stickerReport,
                R"({"report_id":"r2","reason":3,"detail":"","pack_id":"pack-123456789"})",
                {K::stickerReport, "r2", "사유: 3", "팩 pack-123…", "open", false}},
        RowCase{"sticker report bare",
                K::stickerReport,
                R"({"report_id":"r3"})",
                {K::stickerReport, "r3", "사유: —", "팩 ", "open", false}},
        RowCase{"message report with evidence",
                K::messageReport,
                R"({"report_id":"m1","reason":"abuse","reported_account_id":"acc-0123456","has_evidence":true})",
                {K::messageReport, "m1", "사유: abuse", "신고 대상 acc-0123…", "pending", true}},
        RowCase{"message report without target",
                K::messageReport,
                R"({"report_id":"m2","status":"open"})",
                {K::messageReport, "m2", "사유: —", "대상 미상", "open", false}},
        RowCase{"room report waiting",
                K::roomReport,
                R"({"report_id":"o1","report_reason":"spam","room_id":"room-1"})",
                {K::roomReport, "o1", "사유: spam", "방 room-1", "대기", false}},
        RowCase{"room report reviewed without action",
                K::roomReport,
                R"({"report_id":"o2","reviewed":true,"reason_detail":"광고"})",
                {K::roomReport, "o2", "사유: —", "광고", "검토됨", false}},
        RowCase{"room report reviewed with action",
                K::roomReport,
                R"({"report_id":"o3","reviewed":true,"action_taken":"방 폐쇄"})",
                {K::roomReport, "o3", "사유: —", "방 ", "검토됨 · 방 폐쇄", false}},
        RowCase{"match report",
                K::matchReport,
                R"({"report_id":"x1","reason":{"code":1},"reported_account_id":"short","has_evidence":false})",
                {K::matchReport, "x1", "사유: {\"code\":1}", "신고 대상 short", "pending", false}}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return "Case" + std::to_string(info.index); });

TEST(ModQueueRowRefusals, WrongTypesAndMissingIdsFailTheRow)
{
    const std::vector<std::pair<ModQueueKind, const char *>> bad{
        {K::stickerPack, R"({"name":"n"})"},
        {K::stickerPack, R"({"pack_id":5})"},
        {K::stickerPack, R"({"pack_id":"p","code":5})"}, // the code stands in for the name: text only
        {K::stickerPack, R"({"pack_id":"p","name":3})"},
        {K::stickerReport, R"({"report_id":"r","detail":1})"},
        {K::messageReport, R"({"report_id":"r","has_evidence":"yes"})"},
        {K::messageReport, R"({"report_id":"r","reported_account_id":9})"},
        {K::roomReport, R"({"report_id":"r","reviewed":1})"},
        {K::roomReport, R"({"pack_id":"r"})"},
        {K::matchReport, R"({"report_id":"r","status":false})"},
        {K::matchReport, R"([])"},
    };
    for (const auto &[kind, json] : bad)
        EXPECT_THROW(ModQueueRow::fromJson(kind, modJson(json)), FormatError) << json;
}

TEST(ModQueueShortId, CutsAfterEightCharacters)
{
    EXPECT_EQ(shortId(QString()), QString());
    EXPECT_EQ(shortId(QStringLiteral("abcdefgh")), QStringLiteral("abcdefgh"));
    EXPECT_EQ(shortId(kNine), QStringLiteral("abcdefgh…"));
    // A character made of two code units is never split.
    EXPECT_EQ(shortId(QStringLiteral("1234567😀9")), QStringLiteral("1234567😀…"));
    EXPECT_EQ(shortId(QStringLiteral("가나다라마바사아")), QStringLiteral("가나다라마바사아"));
}

TEST(ModQueueSuspendHours, ParsesDecimalHoursAndNeverOverflows)
{
    const std::vector<std::pair<const char *, int>> cases{
        {"", 24},
        {"   ", 24},
        {"0", 24},
        {"-5", 24},
        {"abc", 24},
        {" 48 ", 48},
        {"+5", 5},
        {"007", 7},
        {"0x10", 24},
        {"1e3", 24},
        {"4 8", 24},
        {"12h", 24},
        {"+", 24},
        {"++5", 24},
        {"１２", 24},
        {"1", 1},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999999", 2147483647},
        {"-99999999999999999999", 24},
    };
    for (const auto &[text, hours] : cases)
        EXPECT_EQ(parseSuspendHours(QString::fromUtf8(text)), hours) << text;
}

TEST(ReviewRecords, ReadQueueItemsAndDecisions)
{
    EXPECT_EQ(ReviewQueueItem::fromJson(modJson(R"({"pack_id":"p"})")), (ReviewQueueItem{"p", "", "", std::nullopt}));
    EXPECT_EQ(ReviewQueueItem::fromJson(modJson(
                  R"({"pack_id":"p","code":"C","name":"N","creator_account_id":"a","status":"pending_review"})")),
              (ReviewQueueItem{"p", "C", "N", QStringLiteral("a")}));
    for (const char *bad :
         {R"({})", R"({"pack_id":1})", R"({"pack_id":"p","name":2})", R"({"pack_id":"p","status":3})"})
        EXPECT_THROW(ReviewQueueItem::fromJson(modJson(bad)), FormatError) << bad;
    EXPECT_EQ(ReviewDecision::fromJson(modJson(R"({"pack_id":"p","status":"approved"})")).status,
              std::optional<QString>(QStringLiteral("approved")));
    EXPECT_THROW(ReviewDecision::fromJson(modJson(R"({"status":"approved"})")), FormatError);
}

} // namespace
