// The staff console's home: its four entries and their permissions, where each
// goes and the way back, and the live elevation's minutes.
#include "admin/admin_texts.h"
#include "admin/ui/admin_console_screen.h"
#include "admin/ui/admin_views.h"
#include "admin/ui/audit_log_screen.h"
#include "admin/ui/rbac_screen.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_quiet_card.h"
#include "admin_support.h"

#include <QLabel>
#include <QTest>

using namespace velto;
using namespace velto::test;
namespace at = admin_text;

namespace {

class ConsoleTest : public AdminHarness {};

} // namespace

TEST_F(ConsoleTest, ShowsFourEntriesThatOpenTheirToolsAndComeBack)
{
    NavigatorModel nav;
    nav.start(QStringLiteral("/admin"));
    auto *screen = host(new AdminConsoleScreen(*container, &nav));
    ASSERT_EQ(screen->entries().size(), 4);
    QStringList names, chips;
    for (VeltoQuietCard *card : screen->entries())
        names << card->accessibleName();
    for (AdminPermChip *chip : screen->chips())
        chips << chip->text();
    EXPECT_EQ(names, (QStringList{at::kEntryRbacTitle, at::kEntryAuditTitle, at::kEntryModerationTitle,
                                  at::kEntryStepUpTitle}));
    EXPECT_EQ(chips, (QStringList{"요구 권한: rbac.manage", "요구 권한: audit.read",
                                  "요구 권한: moderation.ugc · moderation.openchat", "요구 권한: admin"}));
    EXPECT_FALSE(screen->elevationLabel()->isVisibleTo(screen));
    window.grab().save(QStringLiteral("admin_console.png"));

    const QStringList paths{"/admin/rbac", "/admin/audit", "/admin/moderation", "/admin/step-up"};
    for (int i = 0; i < 4; ++i) {
        // By keyboard: the card takes focus and Enter opens it.
        screen->entries().at(i)->setFocus();
        QTest::keyClick(screen->entries().at(i), Qt::Key_Return);
        EXPECT_EQ(nav.currentLocation(), paths.at(i));
        QTest::keyClick(screen, Qt::Key_Escape); // the tool is not built here; the console pops it
        EXPECT_EQ(nav.currentLocation(), QStringLiteral("/admin"));
    }
}

TEST_F(ConsoleTest, ShowsALiveElevationWithItsMinutesLeft)
{
    auto *screen = host(new AdminConsoleScreen(*container, nullptr));
    staffElevationProvider(*container)->hold(me.accountId, QStringLiteral("tok"), {}, std::nullopt, 900);
    EXPECT_TRUE(screen->elevationLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->elevationLabel()->text(), QStringLiteral("승급 활성 · 남은 시간 15분"));
    clock->advance(5 * 60'000);
    EXPECT_EQ(screen->elevationLabel()->text(), QStringLiteral("승급 활성 · 남은 시간 10분"));
    clock->advance(10 * 60'000);
    EXPECT_FALSE(screen->elevationLabel()->isVisibleTo(screen));
}

TEST_F(ConsoleTest, ToolsShowTheirErrorViewWhenTheServiceIsTooSlow)
{
    makeStaff({QStringLiteral("rbac_admin")});
    useReceiveTimeout(300);
    service.delayNext("GET", QStringLiteral("/admin/audit"), 1500);
    service.delayNext("GET", QStringLiteral("/admin/rbac/roles"), 1500);
    auto *audit = host(new AuditLogScreen(*container, nullptr));
    auto *rbac = host(new RbacScreen(*container, nullptr));
    ASSERT_TRUE(runUntil([&] {
        return audit->view() != AuditLogScreen::View::Loading && rbac->catalogState() != RbacScreen::Section::Waiting;
    }));
    EXPECT_EQ(audit->view(), AuditLogScreen::View::Failed);
    EXPECT_NE(qobject_cast<AdminErrorView *>(rbac->catalogFailureView()), nullptr);
}
