// Draws the area's pages with real data from the fake service and saves each as a
// picture beside the test executable, for review.
#include "crypto/key_verify_store.h"
#include "foundation/foundation_providers.h"
#include "profile/profile_providers.h"
#include "profile/profile_texts.h"
#include "profile/ui/consent_management_screen.h"
#include "profile/ui/data_export_screen.h"
#include "profile/ui/focus_settings_screen.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/settings_screen.h"
#include "profile/ui/transparency_report_screen.h"
#include "profile/ui/trust_panel_screen.h"
#include "profile/focus_mode_service.h"

#include "profile_harness.h"

#include <QDir>
#include <QPushButton>

using namespace velto;
using namespace velto::test;

namespace {

// Fixture that hosts one screen at a time in the harness window, waits for it to have real data,
// then photographs it. Each screen is saved and deleted before the next is hosted, so only one
// page is ever in the window.
class ProfilePicturesTest : public ProfileHarness {
protected:
    // Grabs the whole hosting window rather than the screen widget, so the picture shows the page
    // as it sits in the window. It takes ownership of screen and deletes it after saving, so
    // callers must not use the pointer afterwards.
    void save(QWidget *screen, const char *name)
    {
        // Waits 450 ms so entrance animations have finished before the grab; grabbing earlier
        // could capture a page still fading or sliding in.
        spin(450); // entrance animations end
        const QImage picture = window->grab().toImage();
        // The name is joined to the executable's own directory, so the picture lands beside the
        // test binary whatever the working directory is.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name));
        // A failed save stops the helper and reports the path it tried to write.
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        EXPECT_FALSE(picture.isNull());
        delete screen;
    }
};

} // namespace

TEST_F(ProfilePicturesTest, EveryPageDrawsWithData)
{
    account().displayName = QStringLiteral("67OE67mb"); // "별빛"
    account().username = QStringLiteral("starlight");
    account().verifiedTier = QStringLiteral("gold");
    // Work space is switched on before the screen is built, so the picture includes the work card
    // and its entries.
    workSpaceEnabledProvider(*container).set(true);
    auto *profile = host(new ProfileScreen(*container, nav));
    // Each page is saved only after a condition showing its own loading has finished, not after a
    // fixed delay, so no picture shows a spinner.
    ASSERT_TRUE(runUntil([&] { return !profile->profile().value().isLoading(); }));
    save(profile, "profile_me.png");

    auto *hub = host(new SettingsScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return hub->accountRow()->isTappable(); }));
    save(hub, "profile_settings_hub.png");

    // A 22:00 to 07:00 schedule crosses midnight, so the focus page draws its wrapping window.
    focusModeProvider(*container).setEnabled(true);
    focusModeProvider(*container).setSchedule(QTime(22, 0), QTime(7, 0));
    auto *focus = host(new FocusSettingsScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return focus->contactsState() != QStringLiteral("loading"); }));
    save(focus, "profile_focus.png");

    // Consents go into the fake account before the screen is built, so its first request already
    // returns them and the page reaches its list state.
    account().consents.append(parseJson(R"({"consents":[
        {"consent_type":"terms_of_service","policy_version":"2026-06-19","granted":true},
        {"consent_type":"privacy_policy","policy_version":"2026-06-19","granted":true},
        {"consent_type":"marketing","policy_version":"2026-06-19","granted":false}],"locale":"ko"})"));
    auto *consents = host(new ConsentManagementScreen(*container, nav));
    ASSERT_TRUE(runUntil([&] { return consents->bodyState() == QStringLiteral("list"); }));
    save(consents, "profile_consents.png");

    // The fake returns a large export body, so the result view has many lines to draw.
    service.state<FakeProfile>().exportBody = FakeProfile::largeExport(40, 3);
    auto *exportPage = host(new DataExportScreen(*container, nav));
    // Export can only be triggered once the button is enabled; the picture is taken after the
    // result arrives.
    ASSERT_TRUE(runUntil([&] { return exportPage->exportButton()->isEnabled(); }));
    exportPage->exportData();
    ASSERT_TRUE(runUntil([&] { return exportPage->hasResult(); }));
    save(exportPage, "profile_export.png");

    // The trust provider is overridden with the fake service's canary key and the native verifier,
    // so the signature check can reach a final answer instead of staying on the checking text.
    container->override(canaryTrustProviderKey,
                        std::make_shared<CanaryTrust>(CanaryTrust{service.state<FakeProfile>().canaryPublicKeyText(),
                                                                  nativeSignatureVerifier()}));
    auto *report = host(new TransparencyReportScreen(*container, {}));
    // The label is looked up twice: the wait ends only once it exists and its text has moved past
    // the checking text.
    ASSERT_TRUE(runUntil([&] {
        return report->canaryCard()->findChild<QLabel *>(QStringLiteral("signatureText")) &&
               report->canaryCard()->findChild<QLabel *>(QStringLiteral("signatureText"))->text() !=
                   ptext::signatureChecking;
    }));
    save(report, "profile_transparency_report.png");

    // A peer whose key changed after the user verified it.
    KeyVerifyStore store(secretStoreProvider(*container));
    // A verified record is written first and then marked changed, so the panel sees a peer whose
    // key changed after verification.
    runTask(
        store.write(VeltoSpace::Life, QStringLiteral("bob"),
                    VerifiedRecord{QStringLiteral("fp"), QStringLiteral("b2xkLWtleQ"), QStringLiteral("2026-06-01")}));
    runTask(store.markChanged(VeltoSpace::Life, QStringLiteral("bob"), QStringLiteral("2026-07-01")));
    // The panel is given a key text that differs from the one in the stored record.
    auto *panel = host(new TrustPanelScreen(*container, nav,
                                            {QStringLiteral("bob"), QStringLiteral("life"), me.accountId,
                                             QStringLiteral("bob"), QStringLiteral("bmV3LWtleQ"), false}));
    // A non-empty emblem line is taken as the sign that the panel has read the store.
    ASSERT_TRUE(runUntil([&] { return !panel->emblemLine().isEmpty(); }));
    save(panel, "profile_trust_panel_changed.png");
}
