// The points screen offscreen against the fake service, and how the work screens
// write points, dates and amounts.
#include "model_check.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/points_screen.h"
#include "work/ui/wp_buttons.h"
#include "work/work_format.h"
#include "work_fixture.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <gtest/gtest.h>
#include <limits>

using namespace velto;
using namespace velto::test;

// ledgerPoints puts '+' before positive deltas, nothing before zero and '-' before negative ones,
// always followed by "P".
TEST(WorkFormat, LedgerPointsLabelsDatesAndThousands)
{
    const struct {
        qint64 delta;
        const char *text;
    } points[] = {{50, "+50P"}, {0, "0P"}, {-30, "-30P"}, {1, "+1P"}};
    for (const auto &c : points)
        EXPECT_EQ(ledgerPoints(c.delta), QString::fromLatin1(c.text));

    // Known event types map to fixed labels; an unknown type, such as "bonus", is returned
    // unchanged.
    EXPECT_EQ(ledgerEventLabel(QStringLiteral("outcome_accrual")), QStringLiteral("성과 적립"));
    EXPECT_EQ(ledgerEventLabel(QStringLiteral("redemption")), QStringLiteral("기업몰 교환"));
    EXPECT_EQ(ledgerEventLabel(QStringLiteral("expiry")), QStringLiteral("만료"));
    EXPECT_EQ(ledgerEventLabel(QStringLiteral("reversal")), QStringLiteral("취소"));
    EXPECT_EQ(ledgerEventLabel(QStringLiteral("bonus")), QStringLiteral("bonus"));
    // datePart keeps the part before the time; a shorter string comes back whole.
    EXPECT_EQ(datePart(QStringLiteral("2026-07-01T10:00:00Z")), QStringLiteral("2026-07-01"));
    EXPECT_EQ(datePart(QStringLiteral("2026-07")), QStringLiteral("2026-07"));

    // thousands groups the digits in threes and keeps the minus sign in front. The qint64 minimum
    // has no positive qint64 counterpart, so it checks that formatting does not depend on negating
    // the value.
    const struct {
        qint64 amount;
        const char *text;
    } amounts[] = {{0, "0"},
                   {999, "999"},
                   {1000, "1,000"},
                   {1234567, "1,234,567"},
                   {-123, "-123"},
                   {-1234, "-1,234"},
                   {-999999, "-999,999"},
                   {100000, "100,000"},
                   {std::numeric_limits<qint64>::min(), "-9,223,372,036,854,775,808"}};
    // Each failing case is tagged with its amount.
    for (const auto &c : amounts)
        EXPECT_EQ(thousands(c.amount), QString::fromLatin1(c.text)) << c.amount;
}

// One member client on a fresh fake service; open() waits until the screen leaves the "loading"
// face.
class PointsScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service);
    }
    std::unique_ptr<PointsScreen> open()
    {
        auto screen = std::make_unique<PointsScreen>(*member.c, nullptr);
        checkModel(screen->model());
        screen->resize(420, 800);
        screen->show();
        EXPECT_TRUE(runUntil([&] { return screen->face() != QLatin1String("loading"); }));
        return screen;
    }
    FakeService service;
    WorkClient member;
};

TEST_F(PointsScreenTest, LedgerInTheServicesOrderAndTheRedeemNotice)
{
    // The member's balance answer is seeded as raw JSON. The third ledger entry has an unknown
    // event type and no occurred_at.
    service.state<FakeWork>().me[member.id()][QStringLiteral("balance")] = parseJson(
        R"({"balance_points":20,"ledger":[{"delta_points":50,"event_type":"outcome_accrual","occurred_at":"2026-07-01T09:00:00Z"},
            {"delta_points":-30,"event_type":"redemption","occurred_at":"2026-07-02"},{"delta_points":0,"event_type":"odd"}]})");
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("points"));
    // The balance label puts a space before "P", while ledger rows do not.
    EXPECT_EQ(screen->balanceLabel()->text(), QStringLiteral("20 P"));
    EXPECT_FALSE(screen->emptyLabel()->isVisible());
    ASSERT_EQ(screen->model()->rowCount(), 3);
    // Each row is spoken as date, label and points. A missing date leaves an empty first field,
    // hence the leading ", ".
    const QStringList spoken{QStringLiteral("2026-07-01, 성과 적립, +50P"),
                             QStringLiteral("2026-07-02, 기업몰 교환, -30P"), QStringLiteral(", odd, 0P")};
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(screen->model()->index(row).data(Qt::AccessibleTextRole).toString(), spoken[row]);
    // Only a positive delta counts as a credit; the zero-point row does not.
    EXPECT_TRUE(screen->model()->index(0).data(PointsLedgerModel::CreditRole).toBool());
    EXPECT_FALSE(screen->model()->index(2).data(PointsLedgerModel::CreditRole).toBool());

    // Counts every request so far, so the check below shows that redeem sends nothing at all.
    const int before = int(service.requests().size());
    // Redeem only shows a notice toast and stays enabled.
    screen->redeemButton()->click();
    ASSERT_NE(VeltoToast::current(screen.get()), nullptr);
    EXPECT_EQ(VeltoToast::current(screen.get())->text(), QStringLiteral("기업몰 연결 준비 중입니다."));
    EXPECT_TRUE(screen->redeemButton()->isEnabled());
    EXPECT_EQ(int(service.requests().size()), before);
}

TEST_F(PointsScreenTest, EmptyLedgerAndRetryAfterAFailure)
{
    // Only the first balance read fails, so the retry succeeds.
    service.failNext("GET", QStringLiteral("/v1/work/rewards/balance"), 500);
    auto screen = open();
    ASSERT_EQ(screen->face(), QStringLiteral("error"));
    screen->retryButton()->click();
    EXPECT_EQ(screen->face(), QStringLiteral("error")); // stays until the answer
    ASSERT_TRUE(runUntil([&] { return screen->face() == QLatin1String("points"); }));
    // With nothing seeded, the fake answers a zero balance and an empty ledger, so the empty label
    // is shown and the ledger view is hidden.
    EXPECT_EQ(screen->balanceLabel()->text(), QStringLiteral("0 P"));
    EXPECT_TRUE(screen->emptyLabel()->isVisible());
    EXPECT_FALSE(screen->ledger()->isVisible());
}
