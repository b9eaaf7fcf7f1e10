// The creator dashboard offscreen against the fake service, as a signed-in life login.
#include "commerce/creator_api_service.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/creator_analytics_section.h"
#include "commerce/ui/creator_dashboard_screen.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "fake_creator.h"
#include "fake_service.h"
#include "fake_store.h"
#include "model_check.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "ui/l10n/app_localizations.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "../crypto/native_lib_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class CreatorDashboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        container = makeTestContainer(service);
        life = registerNewAccount(*container);
    }
    void setEarnings(const char *json)
    {
        service.state<FakeCreator>().earnings.insert(life.accountId, parseJson(json));
    }
    void setSales(const char *json) { service.state<FakeCreator>().sales.insert(life.accountId, parseJson(json)); }
    std::unique_ptr<CreatorDashboardScreen> open()
    {
        auto screen = std::make_unique<CreatorDashboardScreen>(*container, nullptr);
        screen->resize(420, 900);
        screen->show();
        checkModel(screen->salesModel());
        return screen;
    }
    static QString toastText(QWidget *w)
    {
        VeltoToast *t = VeltoToast::current(w);
        return t ? t->text() : QString();
    }

    FakeService service;
    std::unique_ptr<AppContainer> container;
    AuthSession life;
};

} // namespace

TEST_F(CreatorDashboardTest, ShowsTheBalanceAndTheSalesOnceLoaded)
{
    setEarnings(R"({"available_krw":45000,"pending_krw":1200,"paid_krw":90000})");
    setSales(
        R"([{"pack_id":"p1","name":"아주 아주 긴 이름의 손글씨 이모티콘 팩 두번째 시즌 특별판 한정","sales_count":12,
                 "gross_krw":36000},{"pack_id":"p2","name":"곰","sales_count":1,"gross_krw":3000}])");
    auto screen = open();
    EXPECT_EQ(screen->face(), QStringLiteral("loading"));
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); }));
    EXPECT_EQ(screen->availableLabel()->text(), QStringLiteral("₩45,000"));
    EXPECT_EQ(screen->pendingLabel()->text(), QStringLiteral("₩1,200"));
    EXPECT_EQ(screen->paidLabel()->text(), QStringLiteral("₩90,000"));
    ASSERT_TRUE(runUntil([&] { return screen->salesFace() == QStringLiteral("list"); }));
    ASSERT_EQ(screen->salesModel()->rowCount(), 2);
    const QModelIndex first = screen->salesModel()->index(0, 0);
    EXPECT_EQ(first.data(CreatorSalesModel::CountRole).toString(), QStringLiteral("12회 판매"));
    EXPECT_EQ(first.data(CreatorSalesModel::GrossRole).toString(), QStringLiteral("₩36,000"));
    EXPECT_TRUE(first.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("₩36,000")));
}

TEST_F(CreatorDashboardTest, PayoutOpensAtTheThresholdAndNotOneWonBelow)
{
    struct Case {
        const char *earnings;
        bool enabled;
    };
    for (const Case &k :
         {Case{R"({"available_krw":29999})", false}, Case{R"({"available_krw":30000})", true}, Case{R"({})", false}}) {
        setEarnings(k.earnings);
        auto screen = open();
        ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); })) << k.earnings;
        EXPECT_EQ(screen->payoutButton()->isEnabled(), k.enabled) << k.earnings;
        EXPECT_EQ(screen->payoutRuleLabel()->isVisibleTo(screen.get()), !k.enabled) << k.earnings;
        EXPECT_TRUE(screen->payoutRuleLabel()->text().contains(QStringLiteral("₩30,000")));
    }
}

TEST_F(CreatorDashboardTest, PayoutReloadsTheBalanceAndAFailureChangesNothing)
{
    setEarnings(R"({"available_krw":52000,"paid_krw":1000})");
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); }));

    service.failNext("POST", QStringLiteral("/v1/creator/payout-request"), 500);
    screen->payoutButton()->click();
    EXPECT_TRUE(screen->payoutButton()->isBusy());
    ASSERT_TRUE(runUntil([&] { return !screen->payoutButton()->isBusy(); }));
    EXPECT_EQ(toastText(screen.get()), commerce_text::payoutFailed());
    EXPECT_EQ(screen->availableLabel()->text(), QStringLiteral("₩52,000"));
    EXPECT_TRUE(screen->payoutButton()->isEnabled());

    service.delayNext("POST", QStringLiteral("/v1/creator/payout-request"), 200);
    screen->payoutButton()->click();
    // A second press while the request runs sends nothing more.
    screen->payoutButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->availableLabel()->text() == QStringLiteral("₩0"); }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/creator/payout-request")), 2);
    EXPECT_EQ(screen->paidLabel()->text(), QStringLiteral("₩53,000"));
    EXPECT_EQ(toastText(screen.get()), QStringLiteral("₩52,000 출금을 신청했어요. 본인확인 후 지급돼요."));
    EXPECT_FALSE(screen->payoutButton()->isEnabled());
}

TEST_F(CreatorDashboardTest, FailuresStayInTheirOwnBlock)
{
    // Earnings failing: the whole body is the error card, whose retry loads again.
    service.failNext("GET", QStringLiteral("/v1/creator/earnings"), 500);
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("error"); }));
    EXPECT_EQ(screen->errorCard()->messageLabel()->text(), QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요."));
    setEarnings(R"({"available_krw":10})");
    screen->errorCard()->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); }));
    EXPECT_TRUE(runUntil([&] { return screen->salesFace() == QStringLiteral("empty"); }));

    // Sales failing: only the sales block says so; a pull loads it again.
    service.failNext("GET", QStringLiteral("/v1/creator/sales"), 503);
    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return screen->salesFace() == QStringLiteral("error"); }));
    EXPECT_EQ(screen->face(), QStringLiteral("loaded"));
    setSales(R"([{"pack_id":"p1","name":"곰"}])");
    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return screen->salesFace() == QStringLiteral("list"); }));
}

TEST_F(CreatorDashboardTest, ASpaceSwitchChangesNothing)
{
    setEarnings(R"({"available_krw":41000})");
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); }));
    runTask(spaceSessionServiceProvider(*container)->switchTo(VeltoSpace::Work));
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    service.clearRequests();
    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/creator/earnings")) == 1; }));
    spin(100);
    EXPECT_EQ(screen->availableLabel()->text(), QStringLiteral("₩41,000"));
    const QList<FakeRequest> reads = service.requestsTo("GET", QStringLiteral("/v1/creator/earnings"));
    EXPECT_EQ(reads.front().bearer(), life.accessToken);
}

TEST(CreatorAnalyticsBars, ShareOfTheLargestCountBetweenTwoPercentAndAll)
{
    struct Case {
        qint64 count, largest;
        double share;
    };
    for (const Case &k : {Case{0, 40, 0.02}, Case{40, 40, 1.0}, Case{10, 40, 0.25}, Case{0, 0, 0.02}, Case{1, 0, 1.0},
                          Case{-3, 40, 0.02}})
        EXPECT_DOUBLE_EQ(analyticsBarShare(k.count, k.largest), k.share) << k.count << "/" << k.largest;
}

TEST_F(CreatorDashboardTest, StatisticsShowTheirOwnBlockAndFailAlone)
{
    setEarnings(R"({"available_krw":31000,"pending_krw":5000,"paid_krw":12000})");
    setSales(R"([{"pack_id":"p1","name":"병아리 친구들","sales_count":4,"gross_krw":12000}])");
    service.state<FakeContent>().analytics = parseJson(R"({"total_downloads":43,
        "by_type":{"video":0,"emoticon":40,"comic":3},"weekly":[{"week_label":"12월 1주","downloads":7}]})");
    service.failNext("GET", QStringLiteral("/v1/content/studio/analytics"), 500);
    auto screen = open();
    ASSERT_TRUE(runUntil([&] { return screen->analytics()->face() == QStringLiteral("error"); }));
    ASSERT_TRUE(runUntil([&] { return screen->face() == QStringLiteral("loaded"); }));
    EXPECT_TRUE(runUntil([&] { return screen->salesFace() == QStringLiteral("list"); }));

    screen->pullToRefresh()->trigger();
    ASSERT_TRUE(runUntil([&] { return screen->analytics()->face() == QStringLiteral("loaded"); }));
    EXPECT_EQ(screen->analytics()->totalLabel()->text(), QStringLiteral("43"));
    const AnalyticsBars *bars = screen->analytics()->bars();
    ASSERT_EQ(bars->counts().size(), 3);
    EXPECT_EQ(bars->counts()[0].first, QStringLiteral("video"));
    // A type outside the four is named by its own value.
    EXPECT_EQ(bars->accessibleName(), QStringLiteral("비디오 0, 이모티콘 40, comic 3"));
    ASSERT_EQ(screen->analytics()->weekRows().size(), 1);
    EXPECT_FALSE(screen->analytics()->weekRows()[0]->property("divided").toBool());
    EXPECT_EQ(screen->analytics()->weekRows()[0]->accessibleName(), QStringLiteral("12월 1주 7회"));
    spin(800);
    screen->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("store_creator_dashboard.png")));
}
