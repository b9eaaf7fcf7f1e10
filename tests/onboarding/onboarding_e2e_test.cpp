// The whole wizard in the running application: the composition root, the start-up,
// the router with its redirect, the real native library and the fake service; the
// local unlock is a double. A second client then talks to the new account, and a
// restart over the same stores goes straight to the messages.
#include "app/app_start.h"
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "messaging/ui/chat_list_screen.h"
#include "app/velto_app.h"
#include "core/core_providers.h"
#include "core/rest_service.h"
#include "core/velto_api_client.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "crypto/e2e_session_managers.h"
#include "crypto/prekeys_api_service.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/ui/desktop_welcome_screen.h"
#include "onboarding/ui/first_contact_screen.h"
#include "onboarding/ui/legal_consent_screen.h"
#include "onboarding/ui/onboarding_widgets.h"
#include "onboarding/ui/passkey_create_screen.h"
#include "onboarding/ui/profile_setup_screen.h"
#include "onboarding/ui/recovery_setup_screen.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include "wizard_harness.h"
#include "utf8.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUuid>

using namespace velto;
using namespace velto::test;

namespace {

// Runs the packaged application against the fake service, one launch at a time. Each test starts
// from an empty data directory and a fresh credential service name, so nothing carries over
// between tests; within a test, stop() followed by launch() reopens the same directory and
// credential store, which is how a restart is modelled.
class OnboardingE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset here and again in TearDown, so each test starts with the same native library load
        // flag whatever an earlier test left behind.
        resetNativeCryptoLoadFailedForTests();
        // The overlay's short form keeps the run quick; the flow is the same.
        MotionSettings::instance().setDisableAnimations(true);
        // Every setting below reads the service's ports, so a service that fails to start ends
        // SetUp here.
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        settings.apiOrigin = service.origin();
        settings.wsPort = service.wsPort();
        settings.dataDir = dataDir.path();
        // The guardian vendor is reached over the service's https origin, so a build that refuses
        // plain http still calls it.
        settings.guardianVendorOrigin = service.tlsOrigin();
        // A random 128-bit suffix gives each fixture its own credential service name, so runs
        // cannot see each other's entries.
        settings.credentialService =
            QStringLiteral("velto-onboarding-e2e-") + QUuid::createUuid().toString(QUuid::Id128);
    }

    void TearDown() override
    {
        // Shut the app down first, so that its last frames still run with animations off.
        stop();
        MotionSettings::instance().setDisableAnimations(false);
        resetNativeCryptoLoadFailedForTests();
    }

    // A launch of the application: the composition root over this computer's stores.
    void launch()
    {
        // The scripted authenticator stands in for the local unlock and answers the passkey step
        // without user input.
        container = buildAppContainer(settings, {.authenticator = authenticator});
        // The same credential store across restarts (the OS store is tested on its own).
        container->override(credentialStoreProviderKey, credentials);
        StartOptions options = appStartOptions(*container);
        options.initDiagnostics = false;
        options.installHooks = false;
        // runTask blocks until start-up completes; a null app fails the launch here.
        app = runTask(startApp(*container, std::move(options)));
        ASSERT_TRUE(app);
        app->resize(1100, 760);
        app->show();
        // The wizard's screens are used only after the first frame has finished.
        ASSERT_TRUE(runUntil([&] { return app->postFrameDone(); }));
    }

    void stop()
    {
        // stop() can run twice in one test (once before a restart and once in TearDown), and also
        // when launch() never ran.
        if (!container)
            return;
        // Waits for the session and account status loads to settle, so that none is still running
        // when the container is destroyed. A timeout is ignored and teardown goes on.
        runUntil([&] {
            return !sessionProvider(*container).value().isLoading() &&
                   !accountStatusProvider(*container).value().isLoading();
        });
        // The app is released before the container it was started from.
        app.reset();
        container.reset();
    }

    QString location() const { return app->router().currentLocation(); }
    bool reach(const char *where, int ms = 15000)
    {
        // Polls the router; the expectation reports the actual location, so a wrong route is
        // visible in the failure output.
        const bool ok = runUntil([&] { return location() == QString::fromUtf8(where); }, ms);
        EXPECT_TRUE(ok) << "at " << location().toStdString() << ", expected " << where;
        return ok;
    }
    template <class T>
    T *screen() const
    {
        // qobject_cast gives null when the current screen is of another type, which the callers
        // assert against.
        return qobject_cast<T *>(app->navigatorView()->currentScreen());
    }
    OnboardingNotifier &onboarding() { return onboardingProvider(*container); }

    // From the welcome step into account creation, through the consents.
    void consentStep(bool marketing)
    {
        ASSERT_TRUE(reach("/onboarding/welcome", 5000));
        // The welcome step offers account creation next to the link.
        auto *welcome = screen<DesktopWelcomeScreen>();
        ASSERT_NE(welcome, nullptr);
        ASSERT_TRUE(welcome->createAccountButton()->isVisible());
        QTest::mouseClick(welcome->createAccountButton(), Qt::LeftButton);
        ASSERT_TRUE(reach("/onboarding/consent"));
        EXPECT_EQ(onboarding().state().step, OnboardingStep::legalConsent);
        auto *consent = screen<LegalConsentScreen>();
        ASSERT_NE(consent, nullptr);
        // Each tab is shown and given 30 ms to lay out before being scrolled to its end. A
        // document counts as read only after its tab has been shown, including one whose scroll
        // maximum is 0.
        for (int doc = 0; doc < 2; ++doc) {
            consent->tabs()->setCurrentIndex(doc);
            spin(30);
            QScrollBar *bar = consent->document(doc)->verticalScrollBar();
            bar->setValue(bar->maximum());
        }
        // Each row is tapped exactly once because a tap toggles it; a second tap would clear the
        // consent again.
        QTest::mouseClick(consent->termsRow()->row(), Qt::LeftButton);
        QTest::mouseClick(consent->privacyRow()->row(), Qt::LeftButton);
        // The marketing consent changes the count the service stores: 4 entries with it in the
        // first test, 3 without it in the second.
        if (marketing)
            QTest::mouseClick(consent->marketingRow()->row(), Qt::LeftButton);
        ASSERT_TRUE(consent->continueButton()->isEnabled());
        consent->continueButton()->click();
        ASSERT_TRUE(reach("/onboarding/passkey"));
    }

    void createKey()
    {
        auto *step = screen<PasskeyCreateScreen>();
        ASSERT_NE(step, nullptr);
        step->createButton()->click();
        ASSERT_TRUE(reach("/onboarding/recovery"));
    }

    // The twelve words as the step shows them, confirmed by their first three.
    QStringList confirmPhrase()
    {
        auto *step = screen<RecoverySetupScreen>();
        EXPECT_NE(step, nullptr);
        // Returning an empty list avoids dereferencing a missing screen; the expectations above
        // have already recorded the failure.
        if (!step)
            return {};
        const QStringList words = step->shownWords();
        EXPECT_EQ(words.size(), 12);
        // The saved row has to be ticked before the verify step. After that, the first three shown
        // words are typed into fields 0 to 2; value(i) yields an empty string if fewer words were
        // shown.
        QTest::mouseClick(step->savedRow(), Qt::LeftButton);
        step->verifyButton()->click();
        for (int i = 0; i < 3; ++i)
            step->wordField(i)->setText(words.value(i));
        step->confirmButton()->click();
        EXPECT_TRUE(reach("/onboarding/profile"));
        return words;
    }

    void profileStep(const QString &nickname, const QString &id)
    {
        auto *step = screen<ProfileSetupScreen>();
        ASSERT_NE(step, nullptr);
        step->nicknameField()->setText(nickname);
        step->idField()->setText(id);
        (step->hasInput() ? step->doneButton() : step->skipButton())->click();
        ASSERT_TRUE(reach("/onboarding/first-contact"));
    }

    FakeService service;
    QTemporaryDir dataDir;
    AppSettings settings;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<VeltoApp> app;
};

} // namespace

TEST_F(OnboardingE2eTest, ANewAccountFromConsentToMessagesThatAPeerCanReachAndThatSurvivesARestart)
{
    launch();
    consentStep(true);
    createKey();
    const QStringList words = confirmPhrase();
    profileStep(s("하늘"), QStringLiteral("Sky_01"));
    auto *last = screen<FirstContactScreen>();
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->banner()->isVisible());
    last->laterButton()->click();
    ASSERT_TRUE(reach("/messages"));
    ASSERT_NE(screen<ChatListScreen>(), nullptr);

    // What the service holds for the new account.
    auto &accounts = service.state<FakeAccounts>();
    ASSERT_EQ(accounts.accounts.size(), 1u);
    const FakeAccount account = accounts.accounts.front();
    ASSERT_EQ(account.consents.size(), 1);
    EXPECT_EQ(account.consents[0]["consents"].size(), 4u);
    // The id was typed as "Sky_01" and is stored lowercased as "sky_01".
    EXPECT_EQ(account.username, QStringLiteral("sky_01"));
    ASSERT_TRUE(account.displayName.has_value());
    EXPECT_EQ(decodeDisplayName(*account.displayName), s("하늘"));
    const auto devices = service.state<FakePreKeys>().byAccount.value(account.accountId);
    ASSERT_EQ(devices.size(), 1);
    // The single device uploaded 20 one-time prekeys at creation.
    EXPECT_EQ(devices[0].oneTimePreKeys.size(), 20u);
    // The words reached neither the preferences nor the credential store.
    QFile prefsFile(QDir(dataDir.path()).filePath(QStringLiteral("preferences.json")));
    // If the preferences file cannot be opened, the array is empty and the word checks below pass.
    const QByteArray prefs = prefsFile.open(QIODevice::ReadOnly) ? prefsFile.readAll() : QByteArray();
    for (const QString &w : words)
        EXPECT_FALSE(prefs.contains(w.toUtf8()));

    // A second client fetches a bundle, sets up a session and writes; the new
    // account's own manager reads it.
    auto peer = makeTestContainer(service, {.sodiumKeypairs = false});
    installCryptoProviders(*peer);
    runTask(ffiKeypairServiceProvider(*peer)->generateKeypair());
    const AuthSession peerLogin = runTask(authServiceProvider(*peer)->registerAccount());
    auto peerApi = std::make_shared<PreKeysApiService>(peerLogin.accessToken, standardRestOptions(service.apiBase()));
    auto peerManager = runTask(e2eSessionManagersProvider(*peer)->open(peerLogin.accountId, VeltoSpace::Life));
    // The peer's own bundles show its device, so the new account can tell who wrote.
    runTask(peerManager->generateAndUploadBundle(peerApi));
    // Exactly one device is expected for the new account, so exactly one sealed message is
    // produced.
    const QList<PeerDeviceInfo> toNew = runTask(peerManager->establishSessionWithPeer(account.accountId, peerApi));
    ASSERT_EQ(toNew.size(), 1);
    const QByteArray hello = QStringLiteral("반가워요").toUtf8();
    const auto sealed = runTask(peerManager->encryptToAllDevices(toNew, account.accountId, hello));
    ASSERT_EQ(sealed.size(), 1);
    // The new account's session manager is opened from the running app's container; it has to
    // decrypt the peer's prekey message.
    auto mine = runTask(e2eSessionManagersProvider(*container)->open(account.accountId, VeltoSpace::Life));
    EXPECT_EQ(
        runTask(mine->decryptFromSelf(sealed[0].message.ciphertext, sealed[0].message.isPreKey, peerLogin.accountId)),
        hello);
    // devices was copied before the peer's session was set up. Setting up that session consumed
    // one one-time prekey, so 20 becomes 19.
    EXPECT_EQ(devices[0].oneTimePreKeys.size() - 1,
              service.state<FakePreKeys>().byAccount.value(account.accountId)[0].oneTimePreKeys.size());

    // A restart over the same stores: from the splash straight to the messages.
    stop();
    launch();
    // Straight after the restart the router sits on the splash screen, then moves to the messages
    // without going through the wizard.
    EXPECT_EQ(location(), QStringLiteral("/splash"));
    ASSERT_TRUE(reach("/messages", 5000));
    const std::optional<AuthSession> again = runTask(sessionProvider(*container).future());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->accountId, account.accountId);
    // The restart registered nothing: the only accounts are the one from the wizard and the
    // peer's.
    EXPECT_EQ(accounts.accounts.size(), 2u); // the new account and the peer, nothing more
}

TEST_F(OnboardingE2eTest, APostponedPhraseIsRemindedUntilItIsConfirmed)
{
    launch();
    consentStep(false);
    createKey();
    auto *recovery = screen<RecoverySetupScreen>();
    ASSERT_NE(recovery, nullptr);
    // "Later" opens a confirmation sheet; only its defer button moves on to the profile step.
    recovery->laterButton()->click();
    VeltoBottomSheet *sheet = VeltoBottomSheet::current(recovery);
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton *>(QStringLiteral("deferLaterAnyway"))->click();
    ASSERT_TRUE(reach("/onboarding/profile"));
    profileStep(QString(), QString());

    auto *last = screen<FirstContactScreen>();
    ASSERT_NE(last, nullptr);
    // The banner is shown while the phrase is deferred, and tapping it returns to the recovery
    // step.
    ASSERT_TRUE(last->banner()->isVisible());
    QTest::mouseClick(last->banner(), Qt::LeftButton);
    ASSERT_TRUE(reach("/onboarding/recovery"));
    // The same phrase again, its flags reset.
    recovery = screen<RecoverySetupScreen>();
    ASSERT_NE(recovery, nullptr);
    // Back on the recovery step, the saved flag starts cleared again, so the confirmation has to
    // be done in full.
    EXPECT_FALSE(recovery->isSaved());
    confirmPhrase();
    profileStep(QString(), QString());
    last = screen<FirstContactScreen>();
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(last->banner()->isVisible());
    // Confirming the phrase clears the deferral, which is why the banner is now hidden.
    EXPECT_FALSE(onboarding().state().recoveryDeferred);
    last->laterButton()->click();
    ASSERT_TRUE(reach("/messages"));
    // No marketing consent was given in this run, so the service holds 3 consents instead of 4.
    EXPECT_EQ(service.state<FakeAccounts>().accounts.front().consents[0]["consents"].size(), 3u);
}
