// The audit log screen against the fake service's hash-chained log: the list and
// its filter, the chain strip in each state, and the views for refusals and failures.
#include "admin/admin_texts.h"
#include "admin/ui/admin_views.h"
#include "admin/ui/audit_log_screen.h"
#include "model_check.h"
#include "admin_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace velto;
using namespace velto::test;
namespace at = admin_text;

namespace {

class AuditScreen : public AdminHarness {
protected:
    void seed()
    {
        staff().append(QStringLiteral("actor-000000000000"), QStringLiteral("rbac_admin"), QStringLiteral("rbac.grant"),
                       QStringLiteral("target-1:auditor"), QStringLiteral("온보딩"));
        staff().append(QStringLiteral("actor-2"), QString(), QStringLiteral("auth.step_up"), QString());
        staff().append(QStringLiteral("actor-3"), QStringLiteral("rbac_admin"), QStringLiteral("rbac.revoke"),
                       QStringLiteral("target-1:auditor"));
    }
    AuditLogScreen *open()
    {
        screen = host(new AuditLogScreen(*container, nullptr));
        checkModel(screen->model());
        settle();
        return screen;
    }
    void settle()
    {
        EXPECT_TRUE(runUntil([&] {
            return screen->view() != AuditLogScreen::View::Loading &&
                   screen->chainBadge()->text() != at::kChainChecking;
        }));
    }
    QStringList actions() const
    {
        QStringList out;
        for (const AdminAuditEntry &e : screen->model()->entries())
            out << e.action;
        return out;
    }
    FakeRequest lastListRequest() const { return service.requestsTo("GET", QStringLiteral("/admin/audit")).last(); }

    QPointer<AuditLogScreen> screen;
};

} // namespace

TEST(AuditCardText, ShortensIdsAndLeavesOutAbsentRows)
{
    EXPECT_EQ(auditShort(QStringLiteral("123456789012")), QStringLiteral("123456789012"));
    EXPECT_EQ(auditShort(QStringLiteral("12345678-1234-1234-1234-123456789012")), QStringLiteral("12345678-123…"));
    AdminAuditEntry e;
    e.actorAccountId = QStringLiteral("12345678-1234-1234-1234-123456789012");
    e.justification = QString();
    EXPECT_EQ(auditRows(e), (QList<QPair<QString, QString>>{{at::kAuditActor, QStringLiteral("12345678-123…")}}));
    e.roleUsed = QStringLiteral("rbac_admin");
    e.targetRef = QStringLiteral("short");
    e.justification = QStringLiteral("사유 있음");
    e.breakGlassRef = QStringLiteral("bg-1");
    QStringList labels;
    for (const auto &row : auditRows(e))
        labels << row.first;
    EXPECT_EQ(labels,
              (QStringList{at::kAuditActor, at::kAuditRole, at::kAuditTarget, at::kAuditReason, at::kAuditBreakGlass}));
}

TEST(AuditChainStrip, ReadsEachStateOfTheCheck)
{
    using T = AuditChainLook::Tone;
    struct Case {
        AsyncValue<AuditChainStatus> state;
        QString text;
        T tone;
    };
    const Case cases[] = {
        {AsyncValue<AuditChainStatus>::loading(), at::kChainChecking, T::Muted},
        {AsyncValue<AuditChainStatus>::data({true, 5, 9}), at::kChainIntact, T::Success},
        {AsyncValue<AuditChainStatus>::data({false, 5, 9}), QStringLiteral("체인 손상 감지 (seq 5)"), T::Danger},
        {AsyncValue<AuditChainStatus>::data(AuditChainStatus::fromJson(Json::object())),
         QStringLiteral("체인 손상 감지 (seq ?)"), T::Danger},
        {AsyncValue<AuditChainStatus>::failure(std::make_exception_ptr(AdminForbidden())), at::kChainForbidden,
         T::Muted},
        {AsyncValue<AuditChainStatus>::failure(
             std::make_exception_ptr(ApiException(ApiException::Kind::BadResponse, 500, {}, QStringLiteral("x")))),
         at::kChainFailed, T::Muted},
    };
    for (const Case &c : cases) {
        const AuditChainLook look = auditChainLook(c.state);
        EXPECT_EQ(look.text, c.text);
        EXPECT_EQ(look.tone, c.tone) << c.text.toStdString();
    }
}

TEST_F(AuditScreen, ListsTheLogInTheServicesOrderUnderAnIntactChain)
{
    makeStaff({QStringLiteral("auditor")});
    seed();
    open();
    EXPECT_EQ(screen->view(), AuditLogScreen::View::List);
    EXPECT_EQ(actions(), (QStringList{"rbac.revoke", "auth.step_up", "rbac.grant"}));
    EXPECT_EQ(screen->chainBadge()->text(), at::kChainIntact);
    EXPECT_EQ(lastListRequest().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_TRUE(screen->showsProviderList());
    const QString spoken = screen->model()->index(2).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("실행자: actor-000000…"))) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("사유: 온보딩"))) << spoken.toStdString();

    // A tampered entry breaks the chain from there; the strip's refresh shows it.
    staff().corrupt(2);
    screen->chainBadge()->refreshButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->chainBadge()->tone() == AuditChainLook::Tone::Danger; }));
    EXPECT_EQ(screen->chainBadge()->text(), QStringLiteral("체인 손상 감지 (seq 2)"));
    window.grab().save(QStringLiteral("admin_audit_log.png"));
}

TEST_F(AuditScreen, FilterTrimsAppliesAndClears)
{
    makeStaff({QStringLiteral("auditor")});
    seed();
    open();
    const int chainChecks = service.countTo("GET", QStringLiteral("/admin/audit/chain/verify"));
    screen->filterField()->setText(QStringLiteral("  rbac.grant  "));
    EXPECT_TRUE(screen->clearButton()->isVisibleTo(screen));
    screen->applyButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == AuditLogScreen::View::List && actions().size() == 1; }));
    EXPECT_EQ(actions(), QStringList{"rbac.grant"});
    EXPECT_EQ(lastListRequest().query.queryItemValue(QStringLiteral("action")), QStringLiteral("rbac.grant"));
    EXPECT_EQ(lastListRequest().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_FALSE(screen->showsProviderList());

    // Nothing matches: the empty line.
    screen->filterField()->setText(QStringLiteral("moderation.decide"));
    emit screen->filterField()->returnPressed();
    ASSERT_TRUE(runUntil([&] { return screen->view() == AuditLogScreen::View::Empty; }));

    const int loads = service.countTo("GET", QStringLiteral("/admin/audit"));
    screen->clearButton()->click();
    EXPECT_TRUE(screen->filterField()->text().isEmpty());
    ASSERT_TRUE(runUntil([&] {
        return service.countTo("GET", QStringLiteral("/admin/audit")) > loads &&
               screen->view() == AuditLogScreen::View::List && actions().size() == 3;
    }));
    EXPECT_FALSE(lastListRequest().query.hasQueryItem(QStringLiteral("action")));

    // Blanks only are no filter: no clear button, the unfiltered list.
    screen->filterField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(screen->clearButton()->isVisibleTo(screen));
    screen->applyButton()->click();
    EXPECT_TRUE(screen->showsProviderList());
    // Filtering never repeats the chain check.
    spin(100);
    EXPECT_EQ(service.countTo("GET", QStringLiteral("/admin/audit/chain/verify")), chainChecks);
}

TEST_F(AuditScreen, ChainRefusalLeavesTheListAndListRefusalShowsTheBlockedView)
{
    makeStaff({QStringLiteral("auditor")});
    seed();
    service.failNext("GET", QStringLiteral("/admin/audit/chain/verify"), 403, R"({"detail":"forbidden"})");
    open();
    EXPECT_EQ(screen->chainBadge()->text(), at::kChainForbidden);
    EXPECT_TRUE(screen->chainBadge()->retryButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->view(), AuditLogScreen::View::List);
    screen->chainBadge()->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->chainBadge()->text() == at::kChainIntact; }));
    delete screen;

    // Not staff: both refused.
    staff().grants.clear();
    open();
    EXPECT_EQ(screen->view(), AuditLogScreen::View::Blocked);
    auto *blocked = qobject_cast<AdminBlockedView *>(screen->stateView());
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->bodyLabel()->text(), QStringLiteral("이 도구는 ops 전용입니다. 요구 권한: audit.read"));
    EXPECT_EQ(screen->chainBadge()->text(), at::kChainForbidden);
}

TEST_F(AuditScreen, FailuresShowTheErrorViewWithARetry)
{
    makeStaff({QStringLiteral("auditor")});
    seed();
    service.failNext("GET", QStringLiteral("/admin/audit"), 500, R"({"detail":"boom"})");
    open();
    ASSERT_EQ(screen->view(), AuditLogScreen::View::Failed);
    auto *error = qobject_cast<AdminErrorView *>(screen->stateView());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->messageLabel()->text(), at::kAuditLoadFailed);
    error->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == AuditLogScreen::View::List; }));

    // A filtered load that fails keeps the filter, and its retry applies it again.
    // Applying reloads the unfiltered list too: both requests fail.
    service.failNext("GET", QStringLiteral("/admin/audit"), 502, {}, 2);
    screen->filterField()->setText(QStringLiteral("rbac.grant"));
    screen->applyButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == AuditLogScreen::View::Failed; }));
    EXPECT_EQ(screen->filterField()->text(), QStringLiteral("rbac.grant"));
    qobject_cast<AdminErrorView *>(screen->stateView())->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == AuditLogScreen::View::List; }));
    EXPECT_EQ(actions(), QStringList{"rbac.grant"});
    delete screen;

    // Without a life login nothing is sent: the error view, not the blocked one.
    runTask(authServiceProvider(*container)->clearSession());
    open();
    EXPECT_EQ(screen->view(), AuditLogScreen::View::Failed);
}
