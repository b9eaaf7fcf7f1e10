// Two work clients through the fake service, as people use them: member A joins
// through the gate with the performance module on and writes a goal; manager B
// co-signs it from the pending list; A reports progress shared with B, which the
// goal's transparency sheet then says, completes the goal, sees the service's
// counts and points on the hub, and finally withdraws, after which the hub invites
// again.
#include "router/navigator_model.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/consent_toggle.h"
#include "work/ui/goal_create_screen.h"
#include "work/ui/goal_report_sheets.h"
#include "work/ui/pending_cosign_screen.h"
#include "work/ui/revocation_screen.h"
#include "work/ui/transparency_sheet.h"
#include "work/ui/work_bento_tile.h"
#include "work/ui/work_consent_gate_screen.h"
#include "work/ui/work_goals_list_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_switch.h"
#include "model_check.h"
#include "utf8.h"
#include "work_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(WorkGoalsEndToEnd, AGoalFromTheGateToItsCompletionAndARevocation)
{
    FakeService service;
    ASSERT_TRUE(service.start());
    installAllFakeRoutes(service);
    WorkClient a = makeWorkClient(service, true);
    WorkClient b = makeWorkClient(service, true);
    service.state<FakeWork>().managerOf[a.id()] = b.id();
    NavigatorModel navA;
    navA.start(QStringLiteral("/work/me"));

    // A joins with the performance module on.
    navA.push(QStringLiteral("/work/consent"));
    {
        WorkConsentGateScreen gate(*a.c, &navA, {}, {});
        gate.show();
        gate.performanceToggle()->toggle()->click();
        gate.confirmButton()->click();
        ASSERT_TRUE(runUntil([&] { return navA.currentLocation() == QStringLiteral("/work/profile"); }));
    }
    EXPECT_TRUE(service.state<FakeWork>().performanceModule(a.id()));

    // A writes a goal.
    navA.go(QStringLiteral("/work/me"));
    navA.push(QStringLiteral("/work/me/goals"));
    navA.push(QStringLiteral("/work/goal/create"));
    {
        GoalCreateScreen create(*a.c, &navA);
        create.show();
        create.titleField()->setText(s("고객 만족도 NPS 40→55"));
        create.rowFields()[0]->setText(QStringLiteral("survey 200 customers"));
        create.sendButton()->click();
        ASSERT_TRUE(runUntil([&] { return navA.currentLocation() == QStringLiteral("/work/me/goals"); }));
    }
    ASSERT_EQ(service.state<FakeWork>().goals.size(), 1);
    const QString goalId = service.state<FakeWork>().goals[0].id;

    // B co-signs it from "공동서명 대기".
    {
        NavigatorModel navB;
        navB.start(QStringLiteral("/work/pending-cosign"));
        PendingCoSignScreen pending(*b.c, &navB);
        checkModel(pending.model());
        pending.show();
        ASSERT_TRUE(runUntil([&] { return pending.face() == QStringLiteral("list"); }));
        pending.coSign(0);
        ASSERT_TRUE(runUntil([&] { return pending.face() == QStringLiteral("empty"); }));
    }
    EXPECT_EQ(service.state<FakeWork>().goal(goalId)->state, QStringLiteral("co_signed"));

    // A reports progress, shared, and the goal's sheet says so; then completes it.
    WorkGoalsListScreen list(*a.c, &navA);
    checkModel(list.model());
    list.resize(420, 900);
    list.show();
    ASSERT_TRUE(runUntil([&] { return list.model()->rowCount() == 1; }));
    list.act(0, GoalListAction::Update);
    auto *progress = qobject_cast<SelfReportSheet *>(VeltoBottomSheet::current(&list)->content());
    ASSERT_TRUE(progress);
    progress->valueField()->setText(QStringLiteral("47"));
    progress->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&list); }));
    ASSERT_TRUE(runUntil([&] {
        return list.model()->rowCount() == 1 && list.model()->goals()[0].agreementState == GoalState::InProgress;
    }));
    list.act(0, GoalListAction::Info);
    {
        WorkTransparencyScreen page(*a.c, &navA, goalId, list.model()->goals()[0].title, s("매니저"));
        page.show();
        ASSERT_TRUE(runUntil([&] { return page.sheet() != nullptr; }));
        auto *sheet = qobject_cast<TransparencySheet *>(page.sheet()->content());
        ASSERT_TRUE(runUntil([&] { return sheet->sharingFace() == QStringLiteral("loaded"); }));
        EXPECT_EQ(sheet->sharingLabel()->text(), s("마지막 자기보고: 공유됨"));
        page.sheet()->dismiss();
    }
    // Closing the sheet left its page too.
    EXPECT_FALSE(navA.currentLocation().contains(QStringLiteral("/transparency")));
    list.act(0, GoalListAction::Complete);
    auto *completion = qobject_cast<CompletionSheet *>(VeltoBottomSheet::current(&list)->content());
    ASSERT_TRUE(completion);
    QString flashed;
    QObject::connect(completion, &CompletionSheet::flashStarted, completion,
                     [&](const QString &text) { flashed = text; });
    completion->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(&list); }, 8000));
    EXPECT_EQ(flashed, QStringLiteral("+120 XP"));
    EXPECT_EQ(service.state<FakeWork>().goal(goalId)->state, QStringLiteral("self_reported"));

    // A's hub shows the service's counts and points.
    WorkMeScreen hub(*a.c, &navA);
    hub.resize(420, 860);
    hub.show();
    ASSERT_TRUE(runUntil([&] {
        return hub.face() == QStringLiteral("dashboard") && !hub.tile(WorkMeScreen::Rewards)->data().loading &&
               !hub.tile(WorkMeScreen::Goals)->data().loading;
    }));
    EXPECT_EQ(hub.tile(WorkMeScreen::Rewards)->figureText(), QStringLiteral("50 P"));
    EXPECT_EQ(hub.tile(WorkMeScreen::Goals)->data().caption, s("완료 1 · 이번 분기"));

    // A withdraws; the hub invites again.
    navA.push(QStringLiteral("/work/revoke"));
    RevocationScreen revoke(*a.c, &navA);
    revoke.show();
    revoke.revokeButton()->click();
    revoke.confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return navA.currentLocation() == QStringLiteral("/profile"); }));
    ASSERT_TRUE(runUntil([&] { return hub.face() == QStringLiteral("invite"); }));
    EXPECT_FALSE(service.state<FakeWork>().performanceModule(a.id()));
}
