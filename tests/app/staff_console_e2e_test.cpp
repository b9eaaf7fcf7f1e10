// A staff member goes from the profile to the staff console, steps up through an
// authenticator, grants a colleague a role and revokes it with the elevation the
// service asks for, then reads both changes in the audit log under an intact chain,
// until a tampered entry turns the strip red. Someone who is not staff sees no
// console row.
#include "admin/admin_api_service.h"
#include "admin/passkey_assertion.h"
#include "admin/staff_elevation.h"
#include "admin/ui/admin_console_screen.h"
#include "admin/ui/audit_log_screen.h"
#include "admin/ui/rbac_screen.h"
#include "admin/ui/step_up_screen.h"
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "foundation/codec.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/profile_widgets.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_quiet_card.h"

#include "../crypto/native_lib_support.h"
#include "navigated_person.h"
#include "fake_account.h"
#include "fake_service.h"
#include "fake_staff.h"
#include "platform_doubles.h"
#include "run_task.h"
#include "test_container.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace {

// An authenticator that signs what it is asked: its client data echoes the challenge.
QCoro::Task<std::optional<Json>> signingAuthenticator(Json options)
{
    const PasskeyRequest request = PasskeyRequest::fromOptions(options);
    Json clientData = Json::object();
    clientData["type"] = "webauthn.get";
    clientData["challenge"] = ss(request.challenge);
    Json credential = Json::object();
    credential["id"] = "Y3JlZC0x";
    credential["type"] = "public-key";
    credential["response"] = Json{{"clientDataJSON", ss(base64UrlNoPad(dumpJson(clientData)))},
                                  {"authenticatorData", "AAAA"},
                                  {"signature", "AAAA"}};
    co_return credential;
}

using Person = NavigatedPerson;

class StaffConsoleE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreLibInstance();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
    }
    void join(Person &p, bool staff)
    {
        TestContainerParts parts;
        parts.authenticator = std::make_shared<ScriptedAuthenticator>();
        joinNavigated(service, p, staff, QStringLiteral("/profile"), std::move(parts), [](AppContainer &c) {
            c.override(passkeyAssertionProviderKey, std::make_shared<PasskeyAssertion>(&signingAuthenticator));
        });
    }
    // A row of the profile once the own profile has loaded: the admin rows follow it.
    TileRow *profileRow(Person &p, const QString &title)
    {
        auto *profile = current<ProfileScreen>(p);
        if (!profile)
            return nullptr;
        const auto loaded = [&] {
            for (const FakeRequest &r : service.requestsTo("GET", QStringLiteral("/v1/accounts/me")))
                if (r.bearer() == p.login.accessToken)
                    return true;
            return false;
        };
        EXPECT_TRUE(runUntil(loaded));
        runUntil([&] { return profile->entry(title) != nullptr; }, 500);
        return profile->entry(title);
    }

    FakeService service;
};

} // namespace

TEST_F(StaffConsoleE2eTest, StaffStepsUpGrantsAndRevokesAndTheAuditLogShowsBoth)
{
    Person staff, colleague, other;
    join(staff, true);
    join(colleague, false);
    FakeStaff &fake = service.state<FakeStaff>();
    fake.grant(staff.login.accountId, QStringLiteral("rbac_admin"));
    fake.requireElevation = true;

    // Not staff: no console row.
    join(other, false);
    EXPECT_EQ(profileRow(other, ptext::entryAdminConsole), nullptr);

    TileRow *row = profileRow(staff, ptext::entryAdminConsole);
    ASSERT_NE(row, nullptr);
    row->activate();
    auto *console = current<AdminConsoleScreen>(staff);
    ASSERT_NE(console, nullptr);

    // Step up.
    console->entries().at(3)->setFocus();
    QTest::keyClick(console->entries().at(3), Qt::Key_Return);
    auto *stepUp = current<StepUpScreen>(staff);
    ASSERT_NE(stepUp, nullptr);
    stepUp->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return stepUp->phase() == StepUpScreen::Phase::Elevated; }));
    ASSERT_EQ(fake.elevations.size(), 1);
    const QString token = fake.elevations.first().token;
    staff.window->grab().save(QStringLiteral("admin_step_up_elevated.png"));
    QTest::keyClick(stepUp, Qt::Key_Escape);
    console = current<AdminConsoleScreen>(staff);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->elevationLabel()->text(), QStringLiteral("승급 활성 · 남은 시간 15분"));

    // Grant the colleague a role, then revoke it.
    console->entries().at(0)->setFocus();
    QTest::keyClick(console->entries().at(0), Qt::Key_Return);
    auto *rbac = current<RbacScreen>(staff);
    ASSERT_NE(rbac, nullptr);
    ASSERT_TRUE(runUntil([&] { return rbac->catalogState() == RbacScreen::Section::Done; }));
    rbac->lookupField()->setText(colleague.login.accountId);
    rbac->lookupButton()->click();
    ASSERT_TRUE(runUntil([&] { return rbac->grantButton() != nullptr; }));
    rbac->grantButton()->click();
    GrantSheet *sheet = nullptr;
    ASSERT_TRUE(runUntil([&] {
        auto *open = VeltoBottomSheet::current(staff.window.get());
        return (sheet = open ? qobject_cast<GrantSheet *>(open->content()) : nullptr) != nullptr;
    }));
    sheet->roleBox()->setCurrentText(QStringLiteral("auditor"));
    sheet->submitButton()->click();
    ASSERT_TRUE(runUntil([&] { return rbac->rows().size() == 1 && rbac->rows().first()->isActive(); }));
    rbac->rows().first()->revokeButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(staff.window.get()) != nullptr; }));
    VeltoAlertDialog::current(staff.window.get())->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return rbac->rows().size() == 1 && !rbac->rows().first()->isActive(); }));
    // Both changes went with the elevation the service asked for.
    EXPECT_EQ(fake.elevationHeadersSeen, (QStringList{token, token}));
    QTest::keyClick(rbac, Qt::Key_Escape);

    // The audit log lists both under an intact chain.
    console = current<AdminConsoleScreen>(staff);
    ASSERT_NE(console, nullptr);
    console->entries().at(1)->setFocus();
    QTest::keyClick(console->entries().at(1), Qt::Key_Return);
    auto *audit = current<AuditLogScreen>(staff);
    ASSERT_NE(audit, nullptr);
    ASSERT_TRUE(runUntil([&] { return audit->view() == AuditLogScreen::View::List; }));
    QStringList actions;
    for (const AdminAuditEntry &e : audit->model()->entries())
        actions << e.action;
    EXPECT_EQ(actions, (QStringList{"rbac.revoke", "rbac.grant", "auth.step_up"}));
    ASSERT_TRUE(runUntil([&] { return audit->chainBadge()->text() == QStringLiteral("해시체인 무결 · 위변조 없음"); }));

    fake.corrupt(2);
    audit->chainBadge()->refreshButton()->click();
    ASSERT_TRUE(runUntil([&] { return audit->chainBadge()->tone() == AuditChainLook::Tone::Danger; }));
    EXPECT_EQ(audit->chainBadge()->text(), QStringLiteral("체인 손상 감지 (seq 2)"));
}
