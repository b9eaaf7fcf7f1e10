// Recognition end to end across three clients on one fake service: member A joins
// through the gate and writes a goal, manager B co-signs it from the co-sign list,
// A reports and completes it, A's hub and points show what the service credited,
// administrator C sees the cohorts with the small one suppressed, and A's
// withdrawal brings the hub's invitation back.
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/consent_toggle.h"
#include "work/ui/employer_aggregates_screen.h"
#include "work/ui/loader_face.h"
#include "work/ui/milestone_collection_screen.h"
#include "work/ui/outcomes_screen.h"
#include "work/ui/pending_cosign_screen.h"
#include "work/ui/personal_arc_screen.h"
#include "work/ui/points_screen.h"
#include "work/ui/work_bento_tile.h"
#include "work/ui/work_consent_gate_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_switch.h"
#include "work/work_module.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

// The test runs in order, and each step depends on the service state left by the step before it.
TEST(RecognitionEndToEnd, AGoalFromConsentToTheHubThePointsAndTheTeamFigures)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    WorkClient a = makeWorkClient(service, true);
    WorkClient b = makeWorkClient(service, true);
    WorkClient admin = makeWorkClient(service, true);
    FakeWork &work = service.state<FakeWork>();
    // Mapping A to B puts A's goals in B's co-sign list; adding the admin id gives C access to the
    // team figures.
    work.managerOf[a.id()] = b.id();
    work.admins.insert(admin.id());

    // A passes the gate with the performance module on.
    NavigatorModel navA;
    navA.start(QStringLiteral("/work/me"));
    navA.push(QStringLiteral("/work/consent"));
    {
        // The gate lives in its own block, so it is destroyed once its request has finished and
        // before the goal is written.
        WorkConsentGateScreen gate(*a.c, &navA, {}, {});
        gate.show();
        // Clicking the toggle's switch turns on the performance module before the gate is
        // confirmed.
        gate.performanceToggle()->toggle()->click();
        gate.confirmButton()->click();
        ASSERT_TRUE(runUntil([&] { return !gate.isRunning(); }));
    }
    // The fake recorded the module consent for A, so the goal calls that follow are made by a
    // consenting member.
    ASSERT_TRUE(work.performanceModule(a.id()));
    // The goal is written through the API instead of a screen; its id is used for the rest of the
    // test.
    const TeamGoal goal = runTask(workGoalsApiServiceProvider(*a.c)->createGoal(QStringLiteral("고객 응답 시간 단축"),
                                                                                {}, QStringLiteral("2026 Q2")));

    // B co-signs it from the co-sign list.
    {
        PendingCoSignScreen pending(*b.c, nullptr);
        pending.show();
        ASSERT_TRUE(runUntil([&] { return pending.face() == QLatin1String("list"); }));
        // A's goal is the only row, so signing row 0 empties the list.
        pending.coSign(0);
        ASSERT_TRUE(runUntil([&] { return pending.face() == QLatin1String("empty"); }));
    }
    EXPECT_EQ(work.goal(goal.id)->state, QStringLiteral("co_signed"));

    // A reports progress, shared, then completes the goal.
    auto goals = workGoalsApiServiceProvider(*a.c);
    // A shared progress report at 0.5; the transparency read shows that the last report was
    // shared.
    runTask(goals->createSelfReport(goal.id, QStringLiteral("progress"), true, 0.5, std::nullopt, std::nullopt));
    EXPECT_EQ(runTask(goals->getTransparency(goal.id)).lastReportShared, std::optional<bool>(true));
    // The completion report moves the goal to self_reported, and the fake credits points for it.
    runTask(
        goals->createSelfReport(goal.id, QStringLiteral("completed"), true, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_EQ(work.goal(goal.id)->state, QStringLiteral("self_reported"));

    // A's hub shows the service's counts and points.
    NavigatorModel hubNav;
    hubNav.start(QStringLiteral("/work/me"));
    WorkMeScreen hub(*a.c, &hubNav);
    hub.resize(420, 860);
    hub.show();
    // The hub counts as settled only in the dashboard face, with its goals, rewards and progress
    // tiles all loaded.
    const auto tilesSettled = [&] {
        if (hub.face() != QLatin1String("dashboard"))
            return false;
        for (auto t : {WorkMeScreen::Goals, WorkMeScreen::Rewards, WorkMeScreen::Progress})
            if (hub.tile(t)->data().loading)
                return false;
        return true;
    };
    ASSERT_TRUE(runUntil(tilesSettled));
    // The self-reported goal counts as done: 0 in progress, 1 completed.
    EXPECT_EQ(hub.tile(WorkMeScreen::Goals)->accessibleName(), QStringLiteral("목표, 진행 0건, 완료 1건"));
    EXPECT_EQ(hub.tile(WorkMeScreen::Progress)->figureText(), QStringLiteral("1"));
    EXPECT_TRUE(hub.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_hub.png"))));
    // The rewards tile shows exactly the fake's points per completion.
    EXPECT_EQ(hub.tile(WorkMeScreen::Rewards)->figureText(), QStringLiteral("%1 P").arg(work.pointsPerCompletion));
    // Each tile opens its screen, built as the route table builds it.
    ScreenRegistry registry;
    registerWorkScreens(registry);
    // Builds the screen for the navigator's current page through the registry, the same way the
    // route table does; the caller owns the result.
    const auto openFrom = [&](NavigatorModel &nav, AppContainer &c) {
        std::unique_ptr<QWidget> screen(registry.create(c, nav, nav.currentPage()->match));
        if (screen)
            screen->show();
        return screen;
    };
    // Tapping a tile pushes its route on the hub's navigator.
    hub.tile(WorkMeScreen::Rewards)->tap();
    EXPECT_EQ(hubNav.currentLocation(), QStringLiteral("/work/me/points"));
    {
        const auto screen = openFrom(hubNav, *a.c);
        auto *points = qobject_cast<PointsScreen *>(screen.get());
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->face(), QStringLiteral("points")); // shared with the hub: no second wait
        EXPECT_EQ(points->balanceLabel()->text(), QStringLiteral("%1 P").arg(work.pointsPerCompletion));
        ASSERT_EQ(points->model()->rowCount(), 1);
        EXPECT_EQ(points->model()->index(0).data(PointsLedgerModel::PointsRole).toString(),
                  QStringLiteral("+%1P").arg(work.pointsPerCompletion));
        EXPECT_TRUE(points->grab().save(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_points.png"))));
    }
    // Popping back to the hub before each tap makes every tile push from /work/me.
    hubNav.pop();
    hub.tile(WorkMeScreen::Progress)->tap();
    {
        const auto screen = openFrom(hubNav, *a.c);
        auto *arc = qobject_cast<PersonalArcScreen *>(screen.get());
        ASSERT_NE(arc, nullptr);
        // Only the streak block is waited on; the stat chips are read after it.
        ASSERT_TRUE(runUntil([&] { return arc->streakBlock()->face() != QLatin1String("loading"); }));
        EXPECT_EQ(arc->statChips().first(), QStringLiteral("1개 완료"));
    }
    hubNav.pop();
    hub.tile(WorkMeScreen::Milestones)->tap();
    EXPECT_NE(qobject_cast<MilestoneCollectionScreen *>(openFrom(hubNav, *a.c).get()), nullptr);
    hubNav.pop();
    hub.tile(WorkMeScreen::Outcomes)->tap();
    EXPECT_NE(qobject_cast<OutcomesScreen *>(openFrom(hubNav, *a.c).get()), nullptr);
    hubNav.pop();

    // C reaches the team figures from the hub's row; the small cohort shows only its key.
    work.sendSmallCohorts = true;
    // Fractions become whole percentages: 0.571 shows as 57%, 0.5 as 50%, and 1 as 100%. The
    // cohort of 3 is expected to show only its key and the suppression text.
    work.cohorts = {parseJson(R"({"cohort_key":"고객지원팀","cohort_size":7,"pct_on_track":0.571,"pct_met":0.5,
                                  "participation_rate":1,"confirmed_outcome_count":4})"),
                    parseJson(R"({"cohort_key":"법무팀","cohort_size":3,"pct_on_track":1,"pct_met":1})")};
    NavigatorModel navC;
    navC.start(QStringLiteral("/work/me"));
    {
        WorkMeScreen hubC(*admin.c, &navC);
        hubC.show();
        // The admin consents after the hub is shown, and invalidating the consent loader makes the
        // open hub re-read and reach the dashboard.
        runTask(workConsentApiServiceProvider(*admin.c)->recordConsent(kConsentPerformanceModule, kConsentGranted));
        invalidateWorkLoader(*admin.c, consentStateProviderKey);
        ASSERT_TRUE(runUntil([&] { return hubC.face() == QLatin1String("dashboard"); }));
        // The click pushes the aggregates route; hubC is destroyed when the block ends, but navC
        // keeps the route.
        hubC.employerRow()->click();
    }
    EXPECT_EQ(navC.currentLocation(), QStringLiteral("/work/employer/aggregates"));
    {
        const auto screen = openFrom(navC, *admin.c);
        auto *figures = qobject_cast<EmployerAggregatesScreen *>(screen.get());
        ASSERT_NE(figures, nullptr);
        ASSERT_TRUE(runUntil([&] { return figures->face() == QLatin1String("cohorts"); }));
        // Both cohorts come through as rows, the suppressed one included.
        ASSERT_EQ(figures->cohortModel()->rowCount(), 2);
        EXPECT_EQ(figures->cohortModel()->index(0).data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("고객지원팀, n=7, 온트랙 57%, 달성률 50%, 참여율 100%, 확정 결과 4건"));
        EXPECT_EQ(figures->cohortModel()->index(1).data(Qt::AccessibleTextRole).toString(),
                  QStringLiteral("법무팀, 집계 불가 — 팀 인원 5명 미만"));
        // Escape goes back to the hub.
        figures->setFocus();
        // Escape pops the aggregates page, returning navC to /work/me.
        QTest::keyClick(figures, Qt::Key_Escape);
        EXPECT_EQ(navC.currentLocation(), QStringLiteral("/work/me"));
    }
    // A member is refused the same view.
    {
        // A is not an administrator, so the same screen ends in the "refused" face.
        EmployerAggregatesScreen refused(*a.c, nullptr);
        refused.show();
        ASSERT_TRUE(runUntil([&] { return refused.face() != QLatin1String("loading"); }));
        EXPECT_EQ(refused.face(), QStringLiteral("refused"));
    }

    // A withdraws the performance module; the hub shows its invitation.
    runTask(workConsentApiServiceProvider(*a.c)->recordConsent(kConsentPerformanceModule, kConsentRevoked));
    // The hub from earlier is still alive; invalidating the consent loader makes it re-read A's
    // revoked consent and switch to the invite face.
    invalidateWorkLoader(*a.c, consentStateProviderKey);
    ASSERT_TRUE(runUntil([&] { return hub.face() == QLatin1String("invite"); }));
}
