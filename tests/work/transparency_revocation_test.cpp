// The goal transparency sheet and the revocation offscreen against the fake
// service: the sheet's three sharing states and its names, the revocation link
// closing the sheet before the revocation opens, both revocation pages, a failure
// seen after "취소", and success leading to the profile and the hub's invitation.
#include "router/navigator_model.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/revocation_screen.h"
#include "work/ui/transparency_sheet.h"
#include "work/ui/work_me_screen.h"
#include "work/ui/wp_buttons.h"
#include "utf8.h"
#include "widget_texts.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test seeds a goal titled NPS that is in progress. The navigator starts at /work/me, so
// pushed routes have somewhere to return to.
class TrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service, true);
        goalId = seedWorkGoal(service, member.id(), QStringLiteral("NPS"), QStringLiteral("in_progress"));
        nav.start(QStringLiteral("/work/me"));
    }
    // The route's page, shown, and the sheet it opened.
    std::unique_ptr<WorkTransparencyScreen> openPage(const QString &title = s("목표"))
    {
        auto page = std::make_unique<WorkTransparencyScreen>(*member.c, &nav, goalId, title, s("매니저"));
        page->resize(420, 900);
        page->show();
        EXPECT_TRUE(runUntil([&] { return page->sheet() != nullptr; }));
        return page;
    }
    // Returns null when no sheet is open, or when the sheet's content is not a TransparencySheet.
    static TransparencySheet *content(WorkTransparencyScreen &page)
    {
        return page.sheet() ? qobject_cast<TransparencySheet *>(page.sheet()->content()) : nullptr;
    }
    // Records a performance-module consent action through the consent service, and runTask waits
    // for it to finish before returning.
    void consent(const QString &action)
    {
        runTask(workConsentApiServiceProvider(*member.c)->recordConsent(kConsentPerformanceModule, action));
    }
    // Collects the bodies of every consent POST the fake service received, in the order they
    // arrived, so the last one is the latest.
    QList<QByteArray> consentBodies() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/work/consent")))
            out << r.body;
        return out;
    }

    FakeService service;
    WorkClient member;
    QString goalId;
    NavigatorModel nav;
};

} // namespace

// No report yet and an unshared report both read as not shared. A failed read shows the error
// line. The 100 ms delay keeps the sheet in "loading" long enough to observe it right after
// opening. Each round closes the sheet and waits until it is gone.
TEST_F(TrustTest, TheSheetSaysWhoSeesWhatAndTheLastReportsSharing)
{
    const struct {
        std::optional<bool> shared; // none: no report yet, the service leaves the key out
        int failWith;               // 0: answers
        const char *line;
    } cases[] = {{std::nullopt, 0, "마지막 자기보고: 비공유"},
                 {true, 0, "마지막 자기보고: 공유됨"},
                 {false, 0, "마지막 자기보고: 비공유"},
                 {true, 500, "상태를 불러올 수 없습니다."}};
    for (const auto &c : cases) {
        service.state<FakeWork>().goal(goalId)->lastReportShared = c.shared;
        if (c.failWith)
            service.failNext("GET", QStringLiteral("/v1/work/goals/:id/transparency"), c.failWith);
        service.delayNext("GET", QStringLiteral("/v1/work/goals/:id/transparency"), 100);
        auto page = openPage();
        TransparencySheet *sheet = content(*page);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->sharingFace(), QStringLiteral("loading"));
        ASSERT_TRUE(runUntil([&] { return sheet->sharingFace() != QStringLiteral("loading"); }));
        EXPECT_EQ(sheet->sharingLabel()->text(), s(c.line));
        // Only the shared, successful round saves a picture.
        if (c.shared == true && !c.failWith) // a picture for review, beside the test executable
            EXPECT_TRUE(page->grab().save(
                QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work_transparency_sheet.png"))));
        const QStringList texts = visibleTexts(sheet);
        for (const char *expected : {"신뢰 패널", "목표", "✓ 매니저가 보는 것", "✗ 매니저가 볼 수 없는 것",
                                     "✗ VELTO가 볼 수 없는 것", "· Life ↔ Work 신원 연결"})
            EXPECT_TRUE(texts.contains(s(expected))) << expected;
        EXPECT_EQ(sheet->revokeLink()->text(), s("동의 철회하기 →"));
        EXPECT_TRUE(sheet->revokeLink()->isEnabled());
        sheet->closeButton()->click();
        ASSERT_TRUE(runUntil([&] { return !page->sheet(); }));
    }
    // Each opening read afresh.
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/v1/work/goals/%1/transparency").arg(goalId)), 4);
}

// A single-shot connection runs at the moment the navigator changes location and records whether
// the sheet was already destroyed or closed. The QPointer becomes null once the sheet is deleted.
// After popping back and spinning for 50 ms, the page must not have reopened its sheet.
TEST_F(TrustTest, TheRevocationLinkClosesTheSheetFirst)
{
    nav.push(QStringLiteral("/work/goal/%1/transparency?title=NPS").arg(goalId));
    auto page = openPage(QStringLiteral("NPS"));
    TransparencySheet *sheet = content(*page);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(visibleTexts(sheet).contains(QStringLiteral("NPS")));
    QPointer<VeltoBottomSheet> open = page->sheet();
    bool closedBeforePush = false;
    QObject::connect(
        &nav, &NavigatorModel::locationChanged, page.get(), [&] { closedBeforePush = !open || !open->isOpen(); },
        Qt::SingleShotConnection);
    sheet->revokeLink()->click();
    EXPECT_TRUE(closedBeforePush);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/revoke"));
    ASSERT_TRUE(runUntil([&] { return !open; }));
    nav.pop();
    spin(50);
    EXPECT_FALSE(page->sheet()); // coming back shows the page, not the sheet again
}

// The page is only the sheet's stand: closing the sheet, by its button or Escape,
// goes back to where the person came from instead of leaving an empty page.
TEST_F(TrustTest, ClosingTheSheetLeavesItsPageToo)
{
    // Each round pushes the route anew. Either way of closing must pop back to /work/me.
    for (bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close button");
        nav.push(QStringLiteral("/work/goal/%1/transparency?title=NPS").arg(goalId));
        auto page = openPage(QStringLiteral("NPS"));
        TransparencySheet *sheet = content(*page);
        ASSERT_TRUE(sheet);
        if (byEscape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->closeButton()->click();
        EXPECT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/work/me"); }))
            << nav.currentLocation().toStdString();
    }
}

// The revoke button moves to a confirmation page. The failing consent POST is also delayed, which
// keeps the screen busy long enough to see the confirm button disabled and a second click ignored,
// leaving exactly one request. The error appears only after going back to the explanation page,
// and the location stays on /work/revoke.
TEST_F(TrustTest, RevocationPagesAndAFailureSeenAfterCancel)
{
    nav.push(QStringLiteral("/work/revoke"));
    RevocationScreen screen(*member.c, &nav);
    screen.resize(420, 900);
    screen.show();
    const QStringList texts = visibleTexts(&screen);
    for (const char *expected : {"✓ 유지되는 것", "· 기존 포인트 잔액", "✗ 30일 후 삭제되는 것 (WP-F-35)",
                                 "* 팀 집계(익명)는 잔존", "30일 동안은 읽기 전용으로 기록을 확인할 수 있습니다."})
        EXPECT_TRUE(texts.contains(s(expected))) << expected;
    EXPECT_FALSE(screen.isConfirming());
    screen.revokeButton()->click();
    ASSERT_TRUE(screen.isConfirming());
    EXPECT_TRUE(screen.confirmButton()->isVisible());

    service.failNext("POST", QStringLiteral("/v1/work/consent"), 500);
    service.delayNext("POST", QStringLiteral("/v1/work/consent"), 100);
    screen.confirmButton()->click();
    EXPECT_TRUE(screen.isBusy());
    EXPECT_FALSE(screen.confirmButton()->isEnabled());
    screen.confirmButton()->click(); // ignored while busy
    ASSERT_TRUE(runUntil([&] { return !screen.isBusy(); }));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/consent")), 1);
    EXPECT_TRUE(screen.isConfirming());
    EXPECT_TRUE(screen.confirmButton()->isEnabled());
    EXPECT_FALSE(screen.errorLabel()->isVisible()); // not on this page
    screen.backButton()->click();
    EXPECT_FALSE(screen.isConfirming());
    EXPECT_TRUE(screen.errorLabel()->isVisible());
    EXPECT_EQ(screen.errorLabel()->text(), s("철회 처리 중 오류가 발생했습니다."));
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/revoke"));

    // "취소" on the explanation leaves without a request.
    screen.cancelButton()->click();
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/work/me"));
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/v1/work/consent")), 1);
}

// Consent is granted first so that the hub reaches its dashboard. A confirmed revocation replaces
// the stack with /profile rather than pushing it. The last consent body records the revoked
// action, and the still-open hub switches to its invitation with the invite button visible.
TEST_F(TrustTest, ARevocationLeavesForTheProfileAndTheHubInvitesAgain)
{
    consent(kConsentGranted);
    WorkMeScreen hub(*member.c, &nav);
    hub.resize(420, 860);
    hub.show();
    ASSERT_TRUE(runUntil([&] { return hub.face() == QStringLiteral("dashboard"); }));
    nav.push(QStringLiteral("/work/revoke"));
    RevocationScreen screen(*member.c, &nav);
    screen.show();
    screen.revokeButton()->click();
    screen.confirmButton()->click();
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/profile"); }));
    EXPECT_FALSE(nav.canPop()); // gone to, not pushed
    EXPECT_EQ(consentBodies().last(),
              QByteArray(R"({"consent_type":"performance_module","action":"revoked","version":"2026-06-03-v1"})"));
    ASSERT_TRUE(runUntil([&] { return hub.face() == QStringLiteral("invite"); }));
    EXPECT_TRUE(hub.inviteOnButton()->isVisibleTo(&hub));
}
