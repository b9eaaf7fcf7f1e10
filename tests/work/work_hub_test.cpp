// The work hub and its tiles offscreen against the fake service: its four faces,
// the tiles filled from the member's records, a failing record, pull to refresh,
// the quarter of a driven date, and where every control leads.
#include "foundation/clock.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/ui_providers.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "work/ui/work_bento_tile.h"
#include "work/ui/pending_cosign_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/work_goal.h"
#include "work/work_providers.h"
#include "work/work_format.h"
#include "work_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets a member whose work space is active (makeWorkClient with `true`), a clock that
// the test controls, and a navigator starting at the hub's route.
class WorkHubTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        // 1 April 2026 is the first day of Q2, which gives the quarter header checked in the
        // dashboard test.
        clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 4, 1), QTime(12, 0), Qt::LocalTime));
        TestContainerParts parts;
        parts.clock = clock;
        member = makeWorkClient(service, true, parts);
        nav.start(QStringLiteral("/work/me"));
    }
    // Records a grant or a revocation of the performance module through the member's own consent
    // client, run to completion before the hub opens.
    void consent(bool performance)
    {
        auto api = workConsentApiServiceProvider(*member.c);
        runTask(api->recordConsent(kConsentPerformanceModule, performance ? kConsentGranted : kConsentRevoked));
    }
    std::unique_ptr<WorkMeScreen> open()
    {
        // The returned unique_ptr owns the hub. It is sized and shown so that its tiles lay out as
        // on a phone.
        auto hub = std::make_unique<WorkMeScreen>(*member.c, &nav);
        hub->resize(420, 860);
        hub->show();
        return hub;
    }
    // Waits until the hub shows `face` and no tile is loading.
    bool settle(WorkMeScreen &hub, const QString &face)
    {
        // For any face other than the dashboard, reaching the face is enough. The dashboard also
        // waits until all five tiles have stopped loading. Giving up is left to runUntil's
        // timeout.
        return runUntil([&] {
            if (hub.face() != face)
                return false;
            if (face != QLatin1String("dashboard"))
                return true;
            for (auto t : {WorkMeScreen::Goals, WorkMeScreen::Milestones, WorkMeScreen::Outcomes, WorkMeScreen::Rewards,
                           WorkMeScreen::Progress})
                if (hub.tile(t)->data().loading)
                    return false;
            return true;
        });
    }
    FakeWork &work() { return service.state<FakeWork>(); }

    FakeService service;
    std::shared_ptr<ManualClock> clock;
    WorkClient member;
    NavigatorModel nav;
};

} // namespace

TEST(WorkFormat, QuarterOfADate)
{
    const struct {
        QDate date;
        int quarter;
    } cases[] = {{QDate(2026, 1, 1), 1},
                 {QDate(2026, 3, 31), 1},
                 {QDate(2026, 4, 1), 2},
                 {QDate(2026, 10, 1), 4},
                 {QDate(2026, 12, 31), 4}};
    // The cases cover the edges of the quarters: 31 March is quarter 1, 1 April is quarter 2, and
    // 1 October and 31 December are both quarter 4.
    for (const auto &c : cases)
        EXPECT_EQ(quarterOf(c.date), c.quarter) << c.date.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(quarterHeader(QDate(2026, 4, 1)), QStringLiteral("이번 분기 · Q2 2026"));
}

TEST_F(WorkHubTest, SkeletonThenDashboardFilledFromTheRecords)
{
    consent(true);
    // Seeds the member's records: an arc with 3 completed and 2 in progress, one milestone, 1250
    // points, and a separate XP balance of 777 that must not reach any tile.
    work().me[member.id()][QStringLiteral("arc")] =
        parseJson(R"({"completed_count":3,"in_progress_count":2,"total_xp":900})");
    work().me[member.id()][QStringLiteral("milestones")] =
        parseJson(R"([{"id":"m1","kind":"first_goal","earned_at":"2026-04-01"}])");
    work().me[member.id()][QStringLiteral("balance")] = parseJson(R"({"balance_points":1250,"ledger":[]})");
    work().xp[member.id()] = 777;
    // Delaying the consent read keeps the hub on its skeleton long enough for the check below.
    service.delayNext("GET", QStringLiteral("/v1/work/consent/state"), 200);
    auto hub = open();
    EXPECT_EQ(hub->face(), QStringLiteral("skeleton"));
    ASSERT_TRUE(settle(*hub, QStringLiteral("dashboard")));
    EXPECT_EQ(hub->headerStrip()->text(), QStringLiteral("이번 분기 · Q2 2026"));

    // For each tile this lists the figure, the spoken name and whether a seal shows. Goals reads
    // in_progress_count (2) and completed_count (3), Progress shows completed_count, and only
    // Milestones carries the private seal.
    const struct {
        WorkMeScreen::Tile tile;
        const char *figure;
        const char *spoken;
        bool seal;
    } tiles[] = {
        {WorkMeScreen::Goals, "진행 2", "목표, 진행 2건, 완료 3건", false},
        {WorkMeScreen::Milestones, "1", "마일스톤 1개, 비공개 기록", true},
        {WorkMeScreen::Outcomes, "0건", "성과 결과, 0건", false},
        // The points balance, not the experience balance.
        {WorkMeScreen::Rewards, "1250 P", "보상, 1250 P", false},
        {WorkMeScreen::Progress, "3", "진척, 3", false},
    };
    for (const auto &t : tiles) {
        EXPECT_EQ(hub->tile(t.tile)->figureText(), QString::fromUtf8(t.figure));
        EXPECT_EQ(hub->tile(t.tile)->accessibleName(), QString::fromUtf8(t.spoken));
        EXPECT_EQ(hub->tile(t.tile)->data().seal.has_value(), t.seal) << t.figure;
        EXPECT_TRUE(hub->tile(t.tile)->hasTapAction());
    }
    // The caption counts completed goals from the arc and uses the current quarter.
    EXPECT_EQ(hub->tile(WorkMeScreen::Goals)->data().caption, QStringLiteral("완료 3 · 이번 분기"));
}

TEST_F(WorkHubTest, AFailedRecordDashesItsTilesUntilAPullRetriesIt)
{
    consent(true);
    // The arc read fails once with 500. Goals and Progress both depend on the arc, so both show a
    // dash, while Milestones still reads 0 with no seal.
    service.failNext("GET", QStringLiteral("/v1/work/me/arc"), 500);
    auto hub = open();
    ASSERT_TRUE(settle(*hub, QStringLiteral("dashboard")));
    EXPECT_EQ(hub->tile(WorkMeScreen::Goals)->figureText(), QStringLiteral("—"));
    // A dashed tile's spoken name is just its label, with no figure.
    EXPECT_EQ(hub->tile(WorkMeScreen::Goals)->accessibleName(), QStringLiteral("목표"));
    EXPECT_EQ(hub->tile(WorkMeScreen::Progress)->figureText(), QStringLiteral("—"));
    EXPECT_EQ(hub->tile(WorkMeScreen::Milestones)->figureText(), QStringLiteral("0"));
    EXPECT_FALSE(hub->tile(WorkMeScreen::Milestones)->data().seal);

    // Consent reads are counted before the pull, so the last check shows that a pull refreshes the
    // records without reading consent again.
    const int consentReads = service.countTo("GET", QStringLiteral("/v1/work/consent/state"));
    // Delaying the retried arc read keeps the Goals tile loading long enough to observe it.
    service.delayNext("GET", QStringLiteral("/v1/work/me/arc"), 200);
    hub->pullToRefresh()->trigger();
    EXPECT_TRUE(runUntil([&] { return hub->tile(WorkMeScreen::Goals)->data().loading; }));
    ASSERT_TRUE(settle(*hub, QStringLiteral("dashboard")));
    // The retry succeeds against an arc with no records, giving "진행 0" and "0".
    EXPECT_EQ(hub->tile(WorkMeScreen::Goals)->figureText(), QStringLiteral("진행 0"));
    EXPECT_EQ(hub->tile(WorkMeScreen::Progress)->figureText(), QStringLiteral("0"));
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/consent/state")), consentReads);
}

TEST_F(WorkHubTest, ErrorRetryAndInvite)
{
    // The consent read fails once, so the hub shows its error face. The retry reads consent again,
    // and since nothing is recorded it lands on the invite.
    service.failNext("GET", QStringLiteral("/v1/work/consent/state"), 500);
    auto hub = open();
    ASSERT_TRUE(settle(*hub, QStringLiteral("error")));
    // No consent recorded: the retry leads to the invitation.
    hub->retryButton()->click();
    ASSERT_TRUE(settle(*hub, QStringLiteral("invite")));
    EXPECT_EQ(hub->inviteOnButton()->accessibleName(), QStringLiteral("내 목표 기능 켜기"));
    // The hub is the branch's root: "not now" changes nothing.
    hub->inviteNotNowButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
    hub->inviteOnButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/consent"));
    // When the navigator can go back, "not now" does.
    nav.go(QStringLiteral("/work/me/goals"));
    // Going to the goals route gives the navigator something to pop, so "not now" now returns to
    // /work/me.
    ASSERT_TRUE(nav.canPop());
    hub->inviteNotNowButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
}

TEST_F(WorkHubTest, AManagerOutsideTheModuleStillCoSigns)
{
    // The hub's member has not joined the module, and manages another member.
    WorkClient report = makeWorkClient(service, true);
    // The hub's member never consented, yet manages `report`, whose new goal is a draft waiting
    // for this member's co-sign.
    work().managerOf[report.id()] = member.id();
    const TeamGoal goal = runTask(workGoalsApiServiceProvider(*report.c)->createGoal(QStringLiteral("매출"), {}, {}));
    auto hub = open();
    ASSERT_TRUE(settle(*hub, QStringLiteral("invite")));
    // The invite face still offers the pending co-sign row and the employer row.
    ASSERT_TRUE(hub->invitePendingCoSignRow()->isVisible());
    EXPECT_EQ(hub->invitePendingCoSignRow()->accessibleName(), QStringLiteral("공동서명 대기"));
    ASSERT_TRUE(hub->inviteEmployerRow()->isVisible());
    hub->inviteEmployerRow()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/employer/aggregates"));
    nav.go(QStringLiteral("/work/me"));
    hub->invitePendingCoSignRow()->setFocus();
    // A space key on the focused row navigates just as a click does.
    QTest::keyClick(hub->invitePendingCoSignRow(), Qt::Key_Space);
    ASSERT_EQ(nav.currentLocation(), QStringLiteral("/work/pending-cosign"));

    // The list it leads to co-signs the report's goal.
    PendingCoSignScreen screen(*member.c, &nav);
    screen.resize(420, 800);
    screen.show();
    ASSERT_TRUE(runUntil([&] { return screen.face() == QLatin1String("list"); }));
    // Index 0 is the report's draft. The fake's state changing to co_signed confirms the action
    // reached the service.
    screen.coSign(0);
    ASSERT_TRUE(runUntil([&] { return work().goal(goal.id)->state == QLatin1String("co_signed"); }));
}

TEST_F(WorkHubTest, EveryControlLeadsWhereItSays)
{
    consent(true);
    auto hub = open();
    ASSERT_TRUE(settle(*hub, QStringLiteral("dashboard")));
    // Before each press the navigator is reset to the hub, so every control is tested from the
    // same starting point.
    const struct {
        std::function<void()> press;
        const char *to;
    } cases[] = {
        {[&] { hub->tile(WorkMeScreen::Goals)->tap(); }, "/work/me/goals"},
        {[&] { hub->tile(WorkMeScreen::Milestones)->tap(); }, "/work/me/milestones"},
        {[&] { hub->tile(WorkMeScreen::Outcomes)->tap(); }, "/work/me/outcomes"},
        {[&] { hub->tile(WorkMeScreen::Rewards)->tap(); }, "/work/me/points"},
        {[&] { hub->tile(WorkMeScreen::Progress)->tap(); }, "/work/me/arc"},
        {[&] { hub->honestyBanner()->click(); }, "/work/consent"},
        {[&] { hub->pendingCoSignRow()->click(); }, "/work/pending-cosign"},
        {[&] { hub->employerRow()->click(); }, "/work/employer/aggregates"},
    };
    for (const auto &c : cases) {
        nav.go(QStringLiteral("/work/me"));
        c.press();
        EXPECT_EQ(nav.currentLocation(), QString::fromLatin1(c.to));
    }
    EXPECT_EQ(hub->honestyBanner()->accessibleName(),
              QStringLiteral("개인 기록·포인트는 회사가 볼 수 없어요. 투명성 자세히 보기"));
}

TEST_F(WorkHubTest, TilesPressScaleUnlessMotionIsReducedAndOnlyWithAnAction)
{
    // The tile reads its motion settings from this shared object, so switching animations off
    // below takes effect on a tile that is already showing.
    auto motion = motionSettingsProvider(*member.c);
    int taps = 0;
    WorkBentoTileData figure;
    figure.label = QStringLiteral("마일스톤");
    figure.value = QStringLiteral("0");
    WorkBentoTile tile(
        figure, [&] { ++taps; }, motion);
    tile.resize(200, 100);
    tile.show();
    QTest::mousePress(&tile, Qt::LeftButton);
    // While pressed, the tile shrinks below 0.975. Release restores it to 1.0 and fires the action
    // once.
    EXPECT_TRUE(runUntil([&] { return tile.scale() < 0.975; }));
    QTest::mouseRelease(&tile, Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return tile.scale() == 1.0; }));
    EXPECT_EQ(taps, 1);

    // With animations disabled the tile stays at 1.0, even after a 40 ms wait, but release and the
    // Return key still each fire the action.
    motion->setDisableAnimations(true);
    QTest::mousePress(&tile, Qt::LeftButton);
    QTest::qWait(40);
    EXPECT_EQ(tile.scale(), 1.0);
    QTest::mouseRelease(&tile, Qt::LeftButton);
    EXPECT_EQ(taps, 2);
    tile.setFocus();
    QTest::keyClick(&tile, Qt::Key_Return);
    EXPECT_EQ(taps, 3);

    WorkBentoTileData bare;
    bare.label = QStringLiteral("보상");
    // With no action, the tile shows a dash for its missing value, speaks only its label, and is a
    // disabled button to accessibility. Pressing it does not scale it, even with animations back
    // on.
    WorkBentoTile idle(bare, nullptr, motion);
    idle.show();
    EXPECT_EQ(idle.figureText(), QStringLiteral("—"));
    EXPECT_EQ(idle.accessibleName(), QStringLiteral("보상"));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(&idle);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_TRUE(a->state().disabled);
    motion->setDisableAnimations(false);
    QTest::mousePress(&idle, Qt::LeftButton);
    QTest::qWait(40);
    EXPECT_EQ(idle.scale(), 1.0);

    // A tile that is loading shows no figure, even though its data was copied from a tile whose
    // value is "0".
    WorkBentoTileData busy = figure;
    busy.loading = true;
    WorkBentoTile loading(busy, nullptr, motion);
    EXPECT_TRUE(loading.figureText().isEmpty());
}
