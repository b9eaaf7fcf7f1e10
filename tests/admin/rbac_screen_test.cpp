// The role-grant screen against the fake service: look-up, the offered roles, the
// grant sheet with each refusal, revocation, and the refusals of the whole tool.
#include "admin/admin_texts.h"
#include "admin/admin_time.h"
#include "admin/ui/admin_views.h"
#include "admin/ui/rbac_screen.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "admin_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace velto;
using namespace velto::test;
namespace at = admin_text;

namespace {

class RbacTest : public AdminHarness {
protected:
    RbacScreen *open()
    {
        screen = host(new RbacScreen(*container, nullptr));
        EXPECT_TRUE(runUntil([&] { return screen->catalogState() != RbacScreen::Section::Waiting; }));
        return screen;
    }
    void lookUp(const QString &account)
    {
        screen->lookupField()->setText(account);
        screen->lookupButton()->click();
        EXPECT_TRUE(runUntil([&] { return screen->grantsState() != RbacScreen::Section::Waiting; }));
    }
    GrantSheet *sheet()
    {
        GrantSheet *found = nullptr;
        runUntil([&] {
            auto *open = VeltoBottomSheet::current(&window);
            found = open ? qobject_cast<GrantSheet *>(open->content()) : nullptr;
            return found != nullptr;
        });
        return found;
    }
    QString toastText() { return VeltoToast::current(&window) ? VeltoToast::current(&window)->text() : QString(); }
    GrantRow *row(const QString &role)
    {
        for (GrantRow *r : screen->rows())
            if (r->grant().roleCode == role)
                return r;
        return nullptr;
    }

    QPointer<RbacScreen> screen;
};

} // namespace

TEST(GrantTexts, MapEachRefusalCodeExactly)
{
    const QPair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("역할을 부여하지 못했어요.")},
        {QStringLiteral("unknown_role"), QStringLiteral("알 수 없는 역할입니다.")},
        {QStringLiteral("account_not_found"), QStringLiteral("해당 계정을 찾을 수 없어요.")},
        {QStringLiteral("already_granted"), QStringLiteral("이미 부여된 역할입니다.")},
        {QStringLiteral("self_grant_forbidden"),
         QStringLiteral("자기 자신에게 데이터 접근 역할을 부여할 수 없어요 (권한 상승 차단).")},
        {QStringLiteral("SELF_GRANT_FORBIDDEN"), QStringLiteral("역할을 부여하지 못했어요.")},
        {QStringLiteral("sod_conflict:settlement_initiator"),
         QStringLiteral("직무분리 위반: 이미 보유한 \"settlement_initiator\" 역할과 동시에 가질 수 없어요.")},
        {QStringLiteral("sod_conflict:"),
         QStringLiteral("직무분리 위반: 이미 보유한 \"\" 역할과 동시에 가질 수 없어요.")},
        {QStringLiteral("sod_conflict:a:b"),
         QStringLiteral("직무분리 위반: 이미 보유한 \"b\" 역할과 동시에 가질 수 없어요.")},
        {QStringLiteral("rate_limited"), QStringLiteral("역할을 부여하지 못했어요.")},
        {QString(), QStringLiteral("역할을 부여하지 못했어요.")},
    };
    for (const auto &[detail, text] : cases)
        EXPECT_EQ(grantErrorText(detail), text) << detail.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(GrantStates, ActiveOnlyWithoutRevocationAndBeforeExpiry)
{
    qputenv("TZ", "Asia/Seoul");
    tzset();
    const QDateTime now = *parseStaffTime(QStringLiteral("2026-03-07T00:00:00Z"));
    const auto grant = [](const char *expires, const char *revoked) {
        AdminGrant g;
        g.roleCode = QStringLiteral("auditor");
        if (expires)
            g.expiresAt = parseStaffTime(QLatin1String(expires));
        if (revoked)
            g.revokedAt = parseStaffTime(QLatin1String(revoked));
        return g;
    };
    struct Case {
        AdminGrant g;
        bool active;
        const char *line;
    };
    const Case cases[] = {
        {grant(nullptr, nullptr), true, "부여됨"},
        {grant("2026-04-01T00:00:00Z", nullptr), true, "부여됨 · 만료 2026.04.01"},
        {grant("2026-03-07T00:00:00Z", nullptr), false, "만료됨"}, // expiring now is expired
        {grant("2026-03-06T23:59:59Z", nullptr), false, "만료됨"},
        {grant("2026-04-01T00:00:00Z", "2026-03-01T15:30:00Z"), false, "회수됨 2026.03.02"},
        {grant(nullptr, "2026-03-01T00:00:00Z"), false, "회수됨 2026.03.01"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.g.isActive(now), c.active) << c.line;
        EXPECT_EQ(grantStatusLine(c.g, now), QString::fromUtf8(c.line));
    }
}

TEST_F(RbacTest, LooksUpAnAccountAndOffersTheRolesItLacks)
{
    makeStaff({QStringLiteral("rbac_admin")});
    const QString target = other(QStringLiteral("target-account"));
    open();
    EXPECT_EQ(screen->grantsState(), RbacScreen::Section::NoAccount);
    EXPECT_EQ(screen->sectionText(), at::kRbacLookupFirst);
    const QList<CatalogCard *> cards = screen->catalogCards();
    QStringList roles, sod;
    for (CatalogCard *card : cards) {
        roles << card->role();
        if (card->hasSodTag())
            sod << card->role();
    }
    EXPECT_EQ(roles, (QStringList{"auditor", "moderator_openchat", "moderator_ugc", "rbac_admin", "settlement_approver",
                                  "settlement_initiator", "support_data"}));
    EXPECT_EQ(sod, (QStringList{"settlement_approver", "settlement_initiator"}));

    // A blank look-up sends nothing.
    const int before = service.countTo("GET", QStringLiteral("/admin/rbac/grants"));
    screen->lookupField()->setText(QStringLiteral("   "));
    screen->lookupButton()->click();
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/admin/rbac/grants")), before);
    EXPECT_EQ(screen->grantsState(), RbacScreen::Section::NoAccount);

    lookUp(QStringLiteral("  ") + target + QStringLiteral(" "));
    EXPECT_EQ(screen->sectionText(), QString());
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/admin/rbac/grants"))
                  .last()
                  .query.queryItemValue(QStringLiteral("account_id")),
              target);
    EXPECT_TRUE(screen->rows().isEmpty());
    staff().grant(target, QStringLiteral("auditor"));
    staff().grant(target, QStringLiteral("moderator_ugc"), clock->nowUtc().addDays(30));
    const QString revoked = staff().grant(target, QStringLiteral("rbac_admin"));
    staff().grantById(revoked)->revokedAt = clock->nowUtc().addDays(-1);
    staff().grant(target, QStringLiteral("support_data"), clock->nowUtc().addSecs(-60));
    screen->refreshGrants();
    ASSERT_TRUE(runUntil([&] { return screen->rows().size() == 4; }));
    EXPECT_EQ(row(QStringLiteral("auditor"))->pillText(), at::kRbacActive);
    EXPECT_EQ(row(QStringLiteral("auditor"))->statusText(), at::kRbacGranted);
    EXPECT_TRUE(row(QStringLiteral("moderator_ugc"))->statusText().startsWith(QStringLiteral("부여됨 · 만료 ")));
    EXPECT_EQ(row(QStringLiteral("rbac_admin"))->pillText(), at::kRbacInactive);
    EXPECT_TRUE(row(QStringLiteral("rbac_admin"))->statusText().startsWith(at::kRbacRevokedPrefix));
    EXPECT_EQ(row(QStringLiteral("rbac_admin"))->revokeButton(), nullptr);
    EXPECT_EQ(row(QStringLiteral("support_data"))->statusText(), at::kRbacExpired);
    EXPECT_EQ(row(QStringLiteral("support_data"))->revokeButton(), nullptr);
    // Revoked and expired roles are offered again.
    EXPECT_EQ(screen->offeredRoles(), (QStringList{"moderator_openchat", "rbac_admin", "settlement_approver",
                                                   "settlement_initiator", "support_data"}));

    // Every role active: nothing to offer.
    for (const QString &role : screen->offeredRoles())
        staff().grant(target, role);
    screen->refreshGrants();
    ASSERT_TRUE(runUntil([&] { return screen->grantButton() != nullptr; }));
    screen->grantButton()->click();
    EXPECT_EQ(toastText(), at::kRbacNothingLeft);
    EXPECT_EQ(VeltoBottomSheet::current(&window), nullptr);
}

TEST_F(RbacTest, GrantSheetSendsTheChoiceAndShowsRefusals)
{
    makeStaff({QStringLiteral("rbac_admin")});
    const QString target = other(QStringLiteral("target-account"));
    staff().grant(target, QStringLiteral("settlement_approver"));
    open();
    lookUp(target);
    screen->grantButton()->click();
    GrantSheet *s = sheet();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->chosenRole(), QStringLiteral("auditor")); // the first offered
    EXPECT_EQ(s->roleBox()->count(), 6);
    window.grab().save(QStringLiteral("admin_rbac_sheet.png"));

    // A separation-of-duties refusal names the role held.
    s->roleBox()->setCurrentText(QStringLiteral("settlement_initiator"));
    s->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return !s->errorLabel()->isHidden(); }));
    EXPECT_EQ(s->errorLabel()->text(),
              QStringLiteral("직무분리 위반: 이미 보유한 \"settlement_approver\" 역할과 동시에 가질 수 없어요."));
    EXPECT_FALSE(s->submitButton()->isBusy());

    // A 403 names the permission; the sheet stays open for another try.
    service.failNext("POST", QStringLiteral("/admin/rbac/grants"), 403, R"({"detail":"already_granted"})");
    s->roleBox()->setCurrentText(QStringLiteral("auditor"));
    s->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return s->errorLabel()->text() == at::kRbacForbidden; }));

    // The reason takes 2000 characters and no more; blanks alone send no reason.
    s->reasonField()->setPlainText(QString(2001, QLatin1Char('x')));
    EXPECT_EQ(s->reasonField()->toPlainText().size(), 2000);
    s->reasonField()->setPlainText(QStringLiteral("   "));
    s->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
    const Json body = service.requestsTo("POST", QStringLiteral("/admin/rbac/grants")).last().json();
    EXPECT_EQ(body, (Json{{"account_id", ss(target)}, {"role_code", "auditor"}}));
    ASSERT_TRUE(runUntil([&] { return row(QStringLiteral("auditor")) != nullptr; }));
    EXPECT_EQ(staff().audit.last().action, QStringLiteral("rbac.grant"));
}

TEST_F(RbacTest, RevokeAsksFirstAndReportsRefusals)
{
    makeStaff({QStringLiteral("rbac_admin")});
    const QString target = other(QStringLiteral("target-account"));
    const QString grantId = staff().grant(target, QStringLiteral("auditor"));
    open();
    lookUp(target);
    GrantRow *r = row(QStringLiteral("auditor"));
    ASSERT_NE(r, nullptr);

    // Dismissed: nothing is sent.
    r->revokeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    VeltoAlertDialog *dialog = VeltoAlertDialog::current(&window);
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("\"auditor\" 역할을 회수할까요?"));
    dialog->reject();
    spin(50);
    EXPECT_EQ(service.countTo("POST", QStringLiteral("/admin/rbac/grants/") + grantId + QStringLiteral("/revoke")), 0);

    // Refused: the snack bar, and the button is back.
    service.failNext("POST", QStringLiteral("/admin/rbac/grants/:id/revoke"), 403);
    r->revokeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == at::kRbacRevokeForbidden; }));
    EXPECT_FALSE(r->isBusy());
    EXPECT_TRUE(r->revokeButton()->isVisibleTo(r));

    service.failNext("POST", QStringLiteral("/admin/rbac/grants/:id/revoke"), 500);
    r->revokeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == at::kRbacRevokeFailed; }));

    r->revokeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] {
        GrantRow *fresh = row(QStringLiteral("auditor"));
        return fresh && fresh->pillText() == at::kRbacInactive;
    }));
    EXPECT_TRUE(staff().grantById(grantId)->revokedAt.has_value());
}

TEST_F(RbacTest, RefusedOrFailedCatalogShowsOnlyItsView)
{
    // Not staff: the blocked view names the permission.
    open();
    ASSERT_EQ(screen->catalogState(), RbacScreen::Section::Failed);
    auto *blocked = qobject_cast<AdminBlockedView *>(screen->catalogFailureView());
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->permission(), QStringLiteral("rbac.manage"));
    EXPECT_EQ(screen->lookupField(), nullptr);
    delete screen;

    makeStaff({QStringLiteral("rbac_admin")});
    service.failNext("GET", QStringLiteral("/admin/rbac/roles"), 500);
    open();
    auto *error = qobject_cast<AdminErrorView *>(screen->catalogFailureView());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->messageLabel()->text(), at::kRbacCatalogFailed);
    error->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->catalogState() == RbacScreen::Section::Done; }));

    // A grants request refused after the catalog loaded shows its text in the section.
    service.failNext("GET", QStringLiteral("/admin/rbac/grants"), 403);
    lookUp(QStringLiteral("someone"));
    EXPECT_EQ(screen->grantsState(), RbacScreen::Section::Failed);
    EXPECT_EQ(screen->sectionText(), at::kRbacForbidden);
    service.failNext("GET", QStringLiteral("/admin/rbac/grants"), 500);
    lookUp(QStringLiteral("someone"));
    EXPECT_EQ(screen->sectionText(), at::kRbacGrantsFailed);
    delete screen;

    // Without a life login nothing is sent: the error view, not the blocked one.
    runTask(authServiceProvider(*container)->clearSession());
    open();
    EXPECT_NE(qobject_cast<AdminErrorView *>(screen->catalogFailureView()), nullptr);
}
