// The whole link, as a user walks it: a fresh desktop (the application itself, its
// real credential store and native library) shows its code, a phone with a life
// account approves it in the add-device page, the desktop lands on the messages and
// stays signed in across a restart; the phone then sees the desktop and revokes it.
// A freshly linked desktop publishes its prekey bundles as it takes the login over,
// so a peer who writes before the desktop opens any conversation reaches it too.
#include "app/app_start.h"
#include "app/composition_root.h"
#include "app/ui/navigator_view.h"
#include "profile/ui/profile_widgets.h"
#include "profile/ui/settings_screen.h"
#include "app/ui/velto_app.h"
#include "core/auth_service.h"
#include "core/device_platform.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "foundation/codec.h"
#include "foundation/foundation_providers.h"
#include "foundation/local_authenticator.h"
#include "onboarding/device_link_api_service.h"
#include "onboarding/devices_api_service.h"
#include "onboarding/ui/add_device_screen.h"
#include "onboarding/ui/connected_devices_screen.h"
#include "onboarding/ui/desktop_welcome_screen.h"
#include "onboarding/ui/recovery_screen.h"
#include "onboarding/ui/link_ui.h"
#include "router/navigator_model.h"
#include "ui/widgets/qr_code_view.h"

#include "../conversation/conversation_devices.h"
#include "conversation/conversation_controller.h"
#include "fake_devices.h"
#include "fake_prekeys.h"
#include "link_test_support.h"
#include "qr_decode.h"
#include "platform_doubles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class DeviceLinkEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNativeCryptoLoadFailedForTests();
        ASSERT_TRUE(service.start());
        settings.apiOrigin = service.origin();
        settings.wsPort = service.wsPort();
        settings.dataDir = dataDir.path();
        // A keyring entry of this run's own: the credential store is the real one.
        settings.credentialService = QStringLiteral("velto-link-test-") + QUuid::createUuid().toString(QUuid::Id128);
    }
    void TearDown() override
    {
        stopDesktop();
        phoneScreen.reset();
        devicesScreen.reset();
        phone.reset();
        uninstallErrorHooks();
        resetNativeCryptoLoadFailedForTests();
    }

    void startDesktop()
    {
        desktop = buildAppContainer(settings, {.authenticator = std::make_shared<ScriptedAuthenticator>()});
        desktop->override(clockProviderKey, clock);
        StartOptions options = appStartOptions(*desktop);
        options.initDiagnostics = false;
        app = runTask(startApp(*desktop, std::move(options)));
        ASSERT_TRUE(app);
        app->resize(1000, 760);
        app->show();
        ASSERT_TRUE(runUntil([&] { return app->postFrameDone(); }));
        ASSERT_EQ(location(), u("/splash"));
        clock->advance(1200);
    }
    void stopDesktop()
    {
        if (!desktop)
            return;
        runUntil([&] {
            return !sessionProvider(*desktop).value().isLoading() &&
                   !accountStatusProvider(*desktop).value().isLoading();
        });
        app.reset();
        desktop.reset();
        uninstallErrorHooks();
    }
    QString location() const { return app->router().currentLocation(); }
    DesktopWelcomeScreen *welcome() const
    {
        return qobject_cast<DesktopWelcomeScreen *>(app->navigatorView()->currentScreen());
    }
    // The welcome step's code approved by `phoneKeys` for its login, and the desktop on
    // the messages with the login taken over.
    void linkDesktopWith(IdentityKeypairService &phoneKeys, const QString &phoneToken)
    {
        ASSERT_TRUE(runUntil([&] { return welcome() && welcome()->phase() == DesktopWelcomeScreen::Phase::Pending; }))
            << location().toStdString();
        const auto code = LinkTransferPayload::tryDecode(welcome()->transferCode());
        ASSERT_TRUE(code);
        const QByteArray sig = runTask(phoneKeys.sign(accountSignatureBytes(code->n, base64UrlDecode(code->k))));
        DeviceLinkApiService api(standardRestOptions(service.apiBase()));
        runTask(api.completeLink(phoneToken, base64UrlNoPad(sig), code->k, code->l));
        clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
        ASSERT_TRUE(runUntil([&] { return welcome() && welcome()->phase() == DesktopWelcomeScreen::Phase::Success; }));
        clock->advance(DesktopWelcomeScreen::kSuccessHoldMs);
        ASSERT_TRUE(runUntil([&] { return location() == u("/messages"); }, 8000)) << location().toStdString();
    }
    // The phone enters `code` in its add-device page and waits for the check.
    void enterOnPhone(const QString &code)
    {
        phoneScreen->codeField()->clear();
        QTest::keyClicks(phoneScreen->codeField(), code);
        QTest::mouseClick(phoneScreen->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return phoneScreen->phase() != AddDeviceScreen::Phase::Loading; }));
    }

    FakeService service;
    QTemporaryDir dataDir;
    AppSettings settings;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
    std::unique_ptr<AppContainer> desktop;
    std::unique_ptr<VeltoApp> app;
    std::unique_ptr<AppContainer> phone;
    NavigatorModel phoneNav;
    std::unique_ptr<AddDeviceScreen> phoneScreen;
    std::unique_ptr<ConnectedDevicesScreen> devicesScreen;
};

} // namespace

TEST_F(DeviceLinkEndToEnd, AFreshDesktopLinksToThePhonesAccountAndStaysSignedIn)
{
    // The desktop: splash, then the welcome step with its code.
    startDesktop();
    ASSERT_TRUE(runUntil([&] { return welcome() && welcome()->phase() == DesktopWelcomeScreen::Phase::Pending; }))
        << location().toStdString();
    EXPECT_EQ(location(), u("/onboarding/welcome"));
    const QString firstCode = welcome()->transferCode();
    // The painted code (modules whole pixels, never smoothed, at 188 px) reads back as the copied code.
    EXPECT_EQ(welcome()->qrView()->width(), 188);
    QTest::mouseClick(welcome()->codeChip(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), firstCode);
    EXPECT_EQ(decodeQr(welcome()->qrView()->grab().toImage()), firstCode.toUtf8());

    // The code expires before anyone scans it; "새 QR 생성" opens a new link with the same device key.
    service.state<FakeAccounts>().clockShiftMs += 301 * 1000;
    clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return welcome()->phase() == DesktopWelcomeScreen::Phase::Expired; }));
    QTest::mouseClick(welcome()->newQrButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return welcome()->phase() == DesktopWelcomeScreen::Phase::Pending; }));
    const QString code = welcome()->transferCode();
    EXPECT_NE(code, firstCode);
    EXPECT_EQ(LinkTransferPayload::tryDecode(code)->k, LinkTransferPayload::tryDecode(firstCode)->k);
    EXPECT_EQ(decodeQr(welcome()->qrView()->grab().toImage()), code.toUtf8());

    // The phone: a life account of its own, the real native keys.
    phone = makeTestContainer(service);
    installCryptoProviders(*phone);
    runTask(ffiKeypairServiceProvider(*phone)->generateKeypair());
    const AuthSession phoneLogin = runTask(authServiceProvider(*phone)->registerAccount());
    sessionProvider(*phone).reload();
    runTask(sessionProvider(*phone).future());
    phoneNav.start(u("/profile/settings/devices"));
    const quint64 page = phoneNav.pushPage([this](quint64 k) { return new AddDeviceScreen(*phone, phoneNav, k); });
    phoneScreen.reset(static_cast<AddDeviceScreen *>(phoneNav.makePushedPage(page)));
    phoneScreen->show();

    // A code carrying another device's signature is refused without a request.
    LinkTransferPayload forged = *LinkTransferPayload::tryDecode(code);
    forged.s = LinkTransferPayload::tryDecode(firstCode)->s;
    const int checks = service.countTo("GET", u("/v1/devices/link/:id"));
    enterOnPhone(forged.encode());
    EXPECT_EQ(phoneScreen->errorText(), AddDeviceScreen::kBadCode);
    EXPECT_EQ(service.countTo("GET", u("/v1/devices/link/:id")), checks);

    enterOnPhone(code);
    ASSERT_EQ(phoneScreen->phase(), AddDeviceScreen::Phase::Confirming);
    EXPECT_EQ(phoneScreen->platformLabel()->text(), devicePlatformLabel(devicePlatformName()));
    QTest::mouseClick(phoneScreen->approveButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return phoneScreen->phase() == AddDeviceScreen::Phase::Success; }));

    // The desktop's next poll takes the login; after a moment it lands on the messages.
    clock->advance(DesktopWelcomeScreen::kPollIntervalMs);
    ASSERT_TRUE(runUntil([&] { return welcome() && welcome()->phase() == DesktopWelcomeScreen::Phase::Success; }));
    clock->advance(DesktopWelcomeScreen::kSuccessHoldMs);
    ASSERT_TRUE(runUntil([&] { return location() == u("/messages"); }, 8000)) << location().toStdString();
    auto store = credentialStoreProvider(*desktop);
    const std::optional<QString> stored = runTask(store->read(kLifeSessionKey));
    ASSERT_TRUE(stored);
    const AuthSession desktopLogin = AuthSession::fromJsonText(*stored);
    EXPECT_EQ(desktopLogin.accountId, phoneLogin.accountId);
    EXPECT_EQ(desktopLogin.deviceId,
              service.state<FakeDeviceLinks>().byId(LinkTransferPayload::tryDecode(code)->l)->linkedDeviceId);
    EXPECT_FALSE(runTask(store->read(kDesktopHandoffKey)));

    // A restart goes from the splash to the messages without a link request.
    const int starts = service.countTo("POST", u("/v1/devices/link/start"));
    stopDesktop();
    startDesktop();
    ASSERT_TRUE(runUntil([&] { return location() == u("/messages"); }, 8000)) << location().toStdString();
    EXPECT_EQ(service.countTo("POST", u("/v1/devices/link/start")), starts);

    // From the settings the desktop reaches its devices and recovery key.
    app->router().go(u("/profile/settings"));
    auto *settingsPage = qobject_cast<SettingsScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(settingsPage);
    settingsPage->row(u("연결된 기기"))->activate();
    ASSERT_TRUE(runUntil([&] { return location() == u("/profile/settings/devices"); }));
    auto *ownDevices = qobject_cast<ConnectedDevicesScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(ownDevices);
    ASSERT_TRUE(runUntil([&] { return ownDevices->bodyState() == u("list") && ownDevices->canApprove(); }));
    EXPECT_EQ(ownDevices->rows().size(), 2);
    // It holds no account key: new devices are approved on the phone, and it offers no way that would fail.
    EXPECT_FALSE(ownDevices->addButton()->isVisible());
    EXPECT_TRUE(ownDevices->approveOnPhoneNote()->isVisible());
    app->router().pop();
    ASSERT_EQ(qobject_cast<SettingsScreen *>(app->navigatorView()->currentScreen()), settingsPage);
    settingsPage->row(u("계정 복구"))->activate();
    ASSERT_TRUE(runUntil([&] { return qobject_cast<RecoveryScreen *>(app->navigatorView()->currentScreen()); }));
    EXPECT_TRUE(qobject_cast<RecoveryScreen *>(app->navigatorView()->currentScreen()));

    // The phone lists the desktop with its platform and revokes it.
    const FakeLink *link = service.state<FakeDeviceLinks>().byId(LinkTransferPayload::tryDecode(code)->l);
    ASSERT_TRUE(link);
    phoneNav.pop();
    devicesScreen = std::make_unique<ConnectedDevicesScreen>(*phone, phoneNav);
    devicesScreen->show();
    ASSERT_TRUE(runUntil([&] { return devicesScreen->bodyState() == u("list"); }));
    ASSERT_EQ(devicesScreen->rows().size(), 2);
    EXPECT_EQ(devicesScreen->rows().at(1)->findChild<QLabel *>(u("devicePlatform"))->text(),
              devicePlatformLabel(devicePlatformName()));
    QPushButton *revoke = devicesScreen->revokeButtonFor(link->linkedDeviceId);
    ASSERT_TRUE(revoke);
    QTest::mouseClick(revoke, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return openAlertOver(devicesScreen.get()) != nullptr; }));
    QTest::mouseClick(openAlertOver(devicesScreen.get())->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil(
        [&] { return !service.state<FakeAccounts>().device(phoneLogin.accountId, link->linkedDeviceId)->active; }));

    // The desktop's token is refused from now on.
    try {
        runTask(apiClientProvider(*desktop)->getMe());
        ADD_FAILURE() << "the revoked desktop was answered";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.status(), 401);
    }
}

TEST_F(DeviceLinkEndToEnd, AFreshlyLinkedDesktopReadsWhatAPeerWroteBeforeItOpenedAnyConversation)
{
    ensureCoreLibInstance();
    Device alicePhone{u("alice's phone")};
    Device bob{u("bob")};
    registerDevice(service, alicePhone);
    registerDevice(service, bob);

    startDesktop();
    linkDesktopWith(*ffiKeypairServiceProvider(*alicePhone.container), alicePhone.token);
    // Taking the login over published this desktop's bundles beside the phone's.
    ASSERT_TRUE(runUntil(
        [&] {
            const QList<FakeDevicePreKeys> devices = service.state<FakePreKeys>().byAccount.value(alicePhone.accountId);
            return devices.size() == 2 && devices.at(1).oneTimePreKeys.size() == E2eSessionManager::kBundlesPerBatch;
        },
        10000));

    // Bob writes first, while the desktop has opened no conversation.
    const QString conv =
        runTask(conversationsApiServiceProvider(*bob.container)->createDirectConversation(alicePhone.accountId))
            .conversationId;
    ConversationController bobSide(*bob.container, conv, alicePhone.accountId);
    runTask(bobSide.start(), 30000);
    ASSERT_TRUE(bobSide.e2eReady()) << bobSide.error().value_or(QString()).toStdString();
    runTask(bobSide.sendMessage(u("링크 직후에 보낸 메시지")));
    ASSERT_FALSE(bobSide.error()) << bobSide.error()->toStdString();

    // The desktop opens the conversation and reads it.
    ConversationController desktopSide(*desktop, conv);
    runTask(desktopSide.start(), 30000);
    ASSERT_TRUE(desktopSide.e2eReady()) << desktopSide.error().value_or(QString()).toStdString();
    ASSERT_TRUE(runUntil([&] { return !desktopSide.messages().isEmpty(); }, 10000));
    EXPECT_EQ(desktopSide.messages().first().text, u("링크 직후에 보낸 메시지"));
    EXPECT_FALSE(desktopSide.messages().first().isMine);
    bobSide.close();
    desktopSide.close();

    // A later start that finds the service short of this desktop's one-time prekeys tops it up.
    auto &prekeys = service.state<FakePreKeys>();
    const QString desktopDevice = prekeys.byAccount.value(alicePhone.accountId).at(1).deviceId;
    prekeys.device(alicePhone.accountId, desktopDevice)->oneTimePreKeys.clear();
    stopDesktop();
    startDesktop();
    ASSERT_TRUE(runUntil([&] { return location() == u("/messages"); }, 8000)) << location().toStdString();
    ASSERT_TRUE(runUntil(
        [&] {
            return prekeys.device(alicePhone.accountId, desktopDevice)->oneTimePreKeys.size() ==
                   E2eSessionManager::kBundlesPerBatch;
        },
        10000));
}
