// The consent gate offscreen against the fake service: its defaults, the switch that
// gates the button, the records in order, a failure that stops the sequence, and
// leaving without a word.
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "router/navigator_model.h"
#include "work/ui/consent_toggle.h"
#include "work/ui/work_bento_tile.h"
#include "work/ui/work_consent_gate_screen.h"
#include "work/ui/work_me_screen.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_switch.h"
#include "widget_texts.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test gets its own fake service with every fake route installed, a work client on it, and a
// navigator whose stack holds /work/me under /work/consent, so popping the gate lands on /work/me.
class ConsentGateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
        // service that did not start.
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service);
        nav.start(QStringLiteral("/work/me"));
        nav.push(QStringLiteral("/work/consent"));
    }
    // Empty org and handle give the gate its generic wording. The gate is shown because its
    // children only report isVisible once their window is shown. The caller owns the widget, and
    // resetting the pointer destroys it, which the last test relies on.
    std::unique_ptr<WorkConsentGateScreen> open(const QString &org = {}, const QString &handle = {})
    {
        auto gate = std::make_unique<WorkConsentGateScreen>(*member.c, &nav, org, handle);
        gate->resize(420, 900);
        gate->show();
        return gate;
    }
    // Presses the button and waits for the sequence to end.
    void confirm(WorkConsentGateScreen &gate)
    {
        gate.confirmButton()->click();
        // This is a fatal assertion inside a helper, so a timeout ends only this helper; the
        // calling test then goes on to its own checks.
        ASSERT_TRUE(runUntil([&] { return !gate.isRunning(); }));
    }
    // Bodies come back in the order the fake service logged them, failed requests included. They
    // are compared as exact bytes, so key order and spacing in the request matter.
    QList<QByteArray> consentBodies() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/work/consent")))
            out << r.body;
        return out;
    }

    FakeService service;
    WorkClient member;
    NavigatorModel nav;
};

// These are the exact bytes of the org-link record; the performance record below differs only in
// consent_type.
const QByteArray kOrgLinkBody = R"({"consent_type":"org_link","action":"granted","version":"2026-06-03-v1"})";
const QByteArray kPerformanceBody =
    R"({"consent_type":"performance_module","action":"granted","version":"2026-06-03-v1"})";

} // namespace

TEST_F(ConsentGateTest, DefaultsAndTheRequiredSwitch)
{
    auto gate = open();
    const QStringList texts = visibleTexts(gate.get());
    // The visible texts are joined and searched, so each phrase may sit inside a longer label; the
    // streamed phrase names the one that is missing.
    for (const char *expected : {"회사에 합류합니다", "@핸들.회사도메인", "(a) Work 핸들을 회사에 연결",
                                 "매니저가 보는 것", "✗ VELTO가 볼 수 없는 것", "(b) 성과·목표 모듈 참여"})
        EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(gate->orgLinkToggle()->value());
    EXPECT_FALSE(gate->performanceToggle()->value());
    // The accessible name carries the switch's title and its current state, and must change when
    // the state changes.
    EXPECT_EQ(gate->orgLinkToggle()->toggle()->accessibleName(),
              QStringLiteral("(a) Work 핸들을 회사에 연결 동의 토글, 현재 켜짐"));
    EXPECT_EQ(gate->performanceToggle()->toggle()->accessibleName(),
              QStringLiteral("(b) 성과·목표 모듈 참여 동의 토글, 현재 꺼짐"));
    EXPECT_TRUE(gate->confirmButton()->isEnabled());

    // Turning the org link off disables the button. That record is required, while the performance
    // record is optional.
    gate->orgLinkToggle()->toggle()->click();
    EXPECT_FALSE(gate->confirmButton()->isEnabled());
    EXPECT_TRUE(gate->orgLinkToggle()->toggle()->accessibleName().endsWith(QStringLiteral("현재 꺼짐")));
    // Space on the focused switch flips it back, as a keyboard user would.
    gate->orgLinkToggle()->toggle()->setFocus();
    QTest::keyClick(gate->orgLinkToggle()->toggle(), Qt::Key_Space);
    EXPECT_TRUE(gate->confirmButton()->isEnabled());
    EXPECT_TRUE(consentBodies().isEmpty());

    // With an org name given, that name replaces the generic word in the heading and in the
    // org-link title.
    auto named = open(QStringLiteral("벨토랩"), QStringLiteral("@kim.veltolab"));
    EXPECT_TRUE(visibleTexts(named.get()).contains(QStringLiteral("벨토랩에 합류합니다")));
    EXPECT_EQ(named->orgLinkToggle()->title(), QStringLiteral("(a) Work 핸들을 벨토랩에 연결"));
    // A picture of the gate for review, beside the test program.
    EXPECT_TRUE(named->grab().save(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_consent_gate.png"))));
}

TEST_F(ConsentGateTest, ConfirmingRecordsInOrderThenTurnsWorkOnAndLeavesForTheProfile)
{
    for (bool performance : {false, true}) {
        service.clearRequests();
        // The previous round left the navigator on /work/profile, so the gate's route is pushed
        // again before each round.
        nav.push(QStringLiteral("/work/consent"));
        // Work is switched off first, so the checks below prove that this confirmation turned it
        // on.
        workSpaceEnabledProvider(*member.c).set(false);
        auto gate = open();
        if (performance)
            gate->performanceToggle()->toggle()->click();
        confirm(*gate);
        const QList<QByteArray> expected =
            performance ? QList<QByteArray>{kOrgLinkBody, kPerformanceBody} : QList<QByteArray>{kOrgLinkBody};
        EXPECT_EQ(consentBodies(), expected);
        EXPECT_TRUE(workSpaceEnabledProvider(*member.c).value());
        EXPECT_TRUE(spaceSessionServiceProvider(*member.c)->workEnabled());
        // The profile hub of the work shell: the person stays in the space they came from.
        EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/profile"));
        EXPECT_TRUE(nav.currentShell() == ShellId::Work);
        EXPECT_FALSE(nav.canPop()); // gone to, not pushed
        EXPECT_FALSE(gate->errorLabel()->isVisible());
    }
}

TEST_F(ConsentGateTest, TheHubShowsItsTilesAsSoonAsTheModuleIsConsentedTo)
{
    // The hub stays alive in its branch while the gate is on top, as in the shell.
    WorkMeScreen hub(*member.c, &nav);
    hub.resize(420, 860);
    hub.show();
    // Waiting for the invite face lets the hub finish its first load before the gate changes
    // anything.
    ASSERT_TRUE(runUntil([&] { return hub.face() == QLatin1String("invite"); }));
    hub.inviteOnButton()->click();
    ASSERT_EQ(nav.currentLocation(), QStringLiteral("/work/consent"));

    auto gate = open();
    gate->performanceToggle()->toggle()->click();
    confirm(*gate);
    // The same hub object, never rebuilt, must turn to its dashboard and show all five tiles with
    // loading finished. On timeout, the face it was stuck on is printed.
    ASSERT_TRUE(runUntil([&] {
        if (hub.face() != QLatin1String("dashboard"))
            return false;
        for (auto t : {WorkMeScreen::Goals, WorkMeScreen::Milestones, WorkMeScreen::Outcomes, WorkMeScreen::Rewards,
                       WorkMeScreen::Progress})
            if (!hub.tile(t)->isVisible() || hub.tile(t)->data().loading)
                return false;
        return true;
    })) << hub.face().toStdString();
}

TEST_F(ConsentGateTest, AFailureStopsTheSequenceAndKeepsTheChoices)
{
    auto gate = open();
    gate->performanceToggle()->toggle()->click();
    service.failNext("POST", QStringLiteral("/v1/work/consent"), 500);
    confirm(*gate);
    // There is only one request: when the org-link record fails, the performance record is never
    // tried.
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/consent")), 1);
    EXPECT_TRUE(gate->errorLabel()->isVisible());
    EXPECT_EQ(gate->errorLabel()->text(), QStringLiteral("오류가 발생했습니다. 다시 시도해 주세요."));
    EXPECT_FALSE(workSpaceEnabledProvider(*member.c).value());
    EXPECT_TRUE(gate->performanceToggle()->value());
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/consent"));

    // A retry repeats the whole sequence from the org-link record.
    confirm(*gate);
    EXPECT_FALSE(gate->errorLabel()->isVisible());
    // The failed first request is still in the service's log, so the retry's two records follow
    // it.
    EXPECT_EQ(consentBodies(), (QList<QByteArray>{kOrgLinkBody, kOrgLinkBody, kPerformanceBody}));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/profile"));
}

TEST_F(ConsentGateTest, LaterAndEscapeLeaveWithoutRecording)
{
    auto gate = open();
    // Later pops the gate back to /work/me. The route is then pushed again so Escape gets a second
    // gate to leave.
    gate->laterButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
    nav.push(QStringLiteral("/work/consent"));
    auto again = open();
    QTest::keyClick(again.get(), Qt::Key_Escape);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
    EXPECT_TRUE(consentBodies().isEmpty());
    EXPECT_FALSE(workSpaceEnabledProvider(*member.c).value());
}

TEST_F(ConsentGateTest, AGateClosedWhileConfirmingStillRecordsButGoesNowhere)
{
    auto gate = open();
    // The 150 ms delay keeps the record in flight long enough to check the running state and to
    // close the gate mid-sequence.
    service.delayNext("POST", QStringLiteral("/v1/work/consent"), 150);
    gate->confirmButton()->click();
    EXPECT_TRUE(gate->isRunning());
    // The button is disabled while the sequence runs, so a second press cannot start a second
    // sequence.
    EXPECT_FALSE(gate->confirmButton()->isEnabled());
    // The gate is destroyed while its request is pending. The record still completes and work is
    // turned on, but no navigation follows, so the location stays on the gate's route.
    gate.reset();
    ASSERT_TRUE(runUntil([&] { return workSpaceEnabledProvider(*member.c).value(); }));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/consent"));
}
