// The application as `main` assembles it: the one composition root, the real
// start-up against the fake service, and the paths a user walks from there.
#include "app/app_router.h"
#include "app/app_start.h"
#include "app/composition_root.h"
#include "app/ui/account_suspended_screen.h"
#include "app/ui/navigator_view.h"
#include "app/ui/reverify_session_screen.h"
#include "app/ui/update_required_screen.h"
#include "app/ui/velto_app.h"
#include "app/ui/app_shell.h"
#include <QFile>
#include <QStackedWidget>
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "calls/ui/call_listener.h"
#include "calls/ui/call_screen.h"
#include "calls/ui/call_seal_demo_screen.h"
#include "platform/inference/inference_module.h"
#include "platform/media/media_module.h"
#include "profile/ui/profile_widgets.h"
#include "profile/profile_texts.h"
#include "profile/ui/profile_screen.h"
#include "profile/ui/settings_screen.h"
#include "work/ui/goal_create_screen.h"
#include "work/ui/revocation_screen.h"
#include "work/ui/transparency_sheet.h"
#include "work/ui/work_goals_list_screen.h"
#include "work/ui/work_me_screen.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"
#include "core/app_update.h"
#include "core/core_providers.h"
#include "foundation/ws_client.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/local_authenticator.h"
#include "onboarding/onboarding_notifier.h"
#include "onboarding/onboarding_providers.h"
#include "onboarding/prekey_bundle_publisher.h"

#include "../calls/call_test_support.h"
#include "../calls/page_host.h"
#include "crash_child.h"
#include "fake_account.h"
#include "fake_diagnostics.h"
#include "fake_service.h"
#include "gst_test_media.h"
#include "run_task.h"
#include "test_container.h"
#include "platform_doubles.h"
#include "utf8.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

// The crashing child installs the hooks exactly as start-up does.
VELTO_CRASH_CHILD_ENTRY([](const char *file) {
    installErrorHooks(std::make_shared<velto::test::RecordingReporter>(), QString::fromLocal8Bit(file));
});

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetNativeCryptoLoadFailedForTests();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        settings.apiOrigin = service.origin();
        settings.wsPort = service.wsPort();
        settings.dataDir = dataDir.path();
        // A keyring entry of this run's own: the real credential store is shared.
        settings.credentialService = QStringLiteral("velto-startup-test-") + QUuid::createUuid().toString(QUuid::Id128);
        container = buildAppContainer(settings, {.authenticator = authenticator});
    }

    void TearDown() override
    {
        stop();
        resetNativeCryptoLoadFailedForTests();
    }

    void stop()
    {
        // Requests still in flight hold coroutine frames that a torn-down client
        // never resumes: let them answer first.
        const auto publisher = container->peek(prekeyBundlePublisherProviderKey);
        runUntil([&] {
            return (!publisher || publisher->isIdle()) && !sessionProvider(*container).value().isLoading() &&
                   !accountStatusProvider(*container).value().isLoading() &&
                   !activeAuthSessionProvider(*container).value().isLoading();
        });
        app.reset();
        container.reset();
        uninstallErrorHooks();
    }

    // The program ends and starts again over the same stored data.
    void restart(bool diagnostics = false)
    {
        stop();
        container = buildAppContainer(settings, {.authenticator = authenticator});
        start(diagnostics);
    }

    // The diagnostic records the fake service received under `feature`.
    QList<Json> reportsOf(const char *feature)
    {
        QList<Json> out;
        for (const Json &r : service.state<FakeDiagnosticsState>().errorReports)
            if (r["feature"] == feature)
                out << r;
        return out;
    }

    // What an earlier run left: this computer's identity, its login and onboarding done.
    AuthSession registerThisComputer()
    {
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        AuthSession session = runTask(authServiceProvider(*container)->registerAccount());
        preferenceStoreProvider(*container)->setBool(QStringLiteral("onboarding_complete"), true);
        return session;
    }

    // Onboarding ends on the welcome step the splash handed over to, as a new
    // account's wizard ends it.
    void finishOnboardingHere()
    {
        ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/onboarding/welcome"); }, 5000))
            << location().toStdString();
        runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
        runTask(authServiceProvider(*container)->registerAccount());
        runTask(onboardingProvider(*container).completeOnboarding());
    }

    int hellos() const
    {
        int n = 0;
        for (const QString &text : service.wsReceived())
            n += parseJson(text.toUtf8())["type"] == "hello";
        return n;
    }

    void start(bool diagnostics = false)
    {
        StartOptions options = appStartOptions(*container);
        options.initDiagnostics = diagnostics;
        app = runTask(startApp(*container, std::move(options)));
        ASSERT_TRUE(app);
        app->resize(1000, 700);
        app->show();
        ASSERT_TRUE(runUntil([&] { return app->postFrameDone(); }));
    }

    QString location() const { return app->router().currentLocation(); }

    FakeService service;
    AppSettings settings;
    QTemporaryDir dataDir;
    std::shared_ptr<ScriptedAuthenticator> authenticator = std::make_shared<ScriptedAuthenticator>();
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<VeltoApp> app;
};

} // namespace

TEST_F(StartupTest, EveryDeclaredProviderIsInstalled)
{
    const QStringList names = container->declaredProviders();
    // Every area's providers are declared, not only the shell's.
    for (const char *name :
         {"clockProvider", "credentialStoreProvider", "localAuthenticatorProvider", "wsClientProvider",
          "coreLibProvider", "e2eSessionManagersProvider", "mediaApiServiceProvider", "licenceRegistryProvider"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
    for (const QString &name : names) {
        try {
            ASSERT_TRUE(container->readDeclared(name));
        } catch (const VeltoError &e) {
            // Providers bound to a login may refuse without one; none may be missing.
            EXPECT_FALSE(e.message().contains(QLatin1String("not installed")))
                << name.toStdString() << ": " << e.message().toStdString();
        }
    }
}

TEST_F(StartupTest, AKnownUserWithoutASessionReverifiesAndReachesTheMessages)
{
    start();
    EXPECT_FALSE(nativeCryptoLoadFailed());
    // The identity this computer already holds, and onboarding done long ago.
    runTask(ffiKeypairServiceProvider(*container)->generateKeypair());
    preferenceStoreProvider(*container)->setBool(QStringLiteral("onboarding_complete"), true);
    firstLaunchProvider(*container).reload();

    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/reauth"); }, 5000)) << location().toStdString();
    auto *screen = qobject_cast<ReverifySessionScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(screen);
    QTest::mouseClick(screen->unlockButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();
    EXPECT_EQ(authenticator->prompts, 1);
    EXPECT_EQ(service.state<FakeAccounts>().accounts.size(), 1);
    EXPECT_TRUE(runTask(sessionProvider(*container).future()).has_value());
}

TEST_F(StartupTest, ASuspendedAccountAndAForcedUpdateTakeOverEveryRoute)
{
    start();
    finishOnboardingHere();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();

    service.state<FakeAccounts>().accounts.front().accountStatus = QStringLiteral("suspended");
    accountStatusProvider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/account/suspended"); }, 5000));
    EXPECT_TRUE(qobject_cast<AccountSuspendedScreen *>(app->navigatorView()->currentScreen()));

    service.state<FakeDiagnosticsState>().versionDocument["min_supported"] = "99.0.0";
    service.state<FakeDiagnosticsState>().versionDocument["latest"] = "99.0.0";
    runTask(appUpdateProvider(*container).checkNow());
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/update-required"); }, 5000));
    EXPECT_TRUE(qobject_cast<UpdateRequiredScreen *>(app->navigatorView()->currentScreen()));
}

TEST_F(StartupTest, AStoredSessionKeepsTheWebsocketOpenUntilSignOut)
{
    start();
    const AuthSession session = registerThisComputer();
    restart();

    // The window opens the connection as the stored login and greets the server.
    ASSERT_TRUE(runUntil([&] { return hellos() == 1; }, 5000));
    const QUrlQuery query(service.socketUrls().last());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token")), session.accessToken);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("space")), QStringLiteral("life"));
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();

    // The server vanishes without a close frame (1006): the first back-off is 1 to 2 s.
    WsClient &ws = app->wsClient();
    ASSERT_EQ(ws.state(), WsConnectionState::connected);
    QElapsedTimer dropped;
    dropped.start();
    for (QWebSocket *socket : service.sockets())
        socket->abort();
    ASSERT_TRUE(runUntil([&] { return ws.state() == WsConnectionState::reconnecting; }));
    ASSERT_TRUE(runUntil([&] { return hellos() == 2; }, 5000));
    EXPECT_GE(dropped.elapsed(), 1000);
    EXPECT_EQ(ws.reconnectAttempts(), 1);
    EXPECT_EQ(ws.state(), WsConnectionState::connected);

    // Signing out closes the socket and sends the user to re-verification.
    runTask(authServiceProvider(*container)->clearSession());
    sessionProvider(*container).reload();
    ASSERT_TRUE(runUntil([&] { return service.sockets().isEmpty(); }, 5000));
    EXPECT_EQ(ws.state(), WsConnectionState::disconnected);
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/reauth"); }, 5000)) << location().toStdString();

    // Closing the window releases the connection for good.
    QPointer<WsClient> released(&ws);
    app.reset();
    EXPECT_TRUE(released.isNull() || released->isDisposed());
}

TEST_F(StartupTest, ACrashIsReportedWithItsStackOnTheNextStart)
{
    // The program crashes: an invalid write in a process of this build.
    ASSERT_TRUE(runCrashingChild(QStringLiteral("segv"), appCrashFile(settings)));

    start(/*diagnostics=*/true);
    ASSERT_TRUE(runUntil([&] { return !reportsOf("platform.uncaught").isEmpty(); },
                         30000)); // symbolising a large binary is slow under load
    const Json report = reportsOf("platform.uncaught").front();
    EXPECT_EQ(report["error_type"], "SIGSEGV");
    const QString stack = qs(report["stack"].get<std::string>());
    EXPECT_TRUE(stack.startsWith(QLatin1String("#0 "))) << stack.toStdString();
    EXPECT_TRUE(stack.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String("crashChildInvalidWrite")))
        << stack.toStdString();
#ifndef NDEBUG
    // Files and lines come from debug information, which a release build does not carry.
    EXPECT_TRUE(stack.contains(QLatin1String("crash_child.h:"))) << stack.toStdString();
#endif

    // Once: the next start has nothing to report.
    restart(/*diagnostics=*/true);
    spin(300);
    EXPECT_EQ(reportsOf("platform.uncaught").size(), 1);
}

TEST_F(StartupTest, AnExceptionThatEndsTheProgramIsReportedScrubbedOnTheNextStart)
{
    ASSERT_TRUE(runCrashingChild(QStringLiteral("terminate"), appCrashFile(settings)));
    start(/*diagnostics=*/true);
    ASSERT_TRUE(runUntil([&] { return !reportsOf("platform.uncaught").isEmpty(); },
                         30000)); // symbolising a large binary is slow under load
    const Json report = reportsOf("platform.uncaught").front();
    EXPECT_EQ(report["error_type"], "std::runtime_error");
    // The credential word and the rest of its line are gone.
    EXPECT_EQ(report["message"], "crash test: the session [REDACTED]");
    EXPECT_TRUE(qs(report["stack"].get<std::string>()).contains(QLatin1String("crashChildTerminate")));
}

TEST_F(StartupTest, TheShellListensForIncomingCallsWithoutStartingTheMediaLayer)
{
    const bool mediaStartedBefore = gstreamerStarted();
    const bool moduleOpenBefore = MediaModule::loaded() != nullptr;
    const bool inferenceOpenBefore = InferenceModule::loaded() != nullptr;
    start();
    finishOnboardingHere();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();
    for (int width : {1000, 600}) {
        app->resize(width, 700);
        QCoreApplication::processEvents();
        ShellView *shell = app->navigatorView()->shellView();
        ASSERT_TRUE(shell);
        auto *listener = shell->findChild<CallListener *>();
        ASSERT_TRUE(listener) << width;
        EXPECT_TRUE(listener->isAncestorOf(shell->content())) << width;
    }
    spin(50);
    if (!mediaStartedBefore) {
        EXPECT_FALSE(gstreamerStarted());
    }
    if (!moduleOpenBefore) {
        // The media module (and with it GStreamer's plugins) stays out of the process.
        EXPECT_EQ(MediaModule::loaded(), nullptr);
        QFile maps(QStringLiteral("/proc/self/maps"));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_FALSE(maps.readAll().contains(MediaModule::defaultFile().toUtf8()));
    }
    if (!inferenceOpenBefore) {
        // Nor is the presence check's runtime loaded by a start.
        EXPECT_EQ(InferenceModule::loaded(), nullptr);
        QFile maps(QStringLiteral("/proc/self/maps"));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        EXPECT_FALSE(mapped.contains(InferenceModule::defaultFile().toUtf8()));
        EXPECT_FALSE(mapped.contains("libarmnn"));
    }

    // The caller seal's demo screen is a location of the profile branch.
    app->router().go(QStringLiteral("/profile/call-seal-demo"));
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<CallSealDemoScreen *>(app->navigatorView()->currentScreen()); }, 5000))
        << location().toStdString();
}

TEST_F(StartupTest, TheSettingsHubLeadsToTheCallSealDemo)
{
    start();
    finishOnboardingHere();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();
    app->router().go(QStringLiteral("/profile/settings"));
    SettingsScreen *hub = nullptr;
    ASSERT_TRUE(
        runUntil([&] { return (hub = qobject_cast<SettingsScreen *>(app->navigatorView()->currentScreen())); }, 5000))
        << location().toStdString();
    TileRow *row = hub->row(s("발신자 확인"));
    ASSERT_TRUE(row);
    // Reached from the keyboard, as a person without a mouse would.
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_TRUE(
        runUntil([&] { return dynamic_cast<CallSealDemoScreen *>(app->navigatorView()->currentScreen()); }, 5000))
        << location().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/profile/call-seal-demo"));
}

// The profile's work row leads to the work hub through the router, and the hub's
// goal pages are real screens: the list, goal creation and the transparency sheet.
TEST_F(StartupTest, TheProfilesWorkRowReachesTheHubAndItsGoalPages)
{
    start();
    finishOnboardingHere();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();
    workSpaceEnabledProvider(*container).set(true);
    app->router().go(QStringLiteral("/profile"));
    ProfileScreen *profile = nullptr;
    ASSERT_TRUE(
        runUntil([&] { return (profile = qobject_cast<ProfileScreen *>(app->navigatorView()->currentScreen())); }));
    TileRow *row = profile->entry(ptext::entryWorkGoals);
    ASSERT_TRUE(row);
    row->activate();
    ASSERT_TRUE(
        runUntil([&] { return qobject_cast<WorkMeScreen *>(app->navigatorView()->currentScreen()) != nullptr; }, 5000))
        << location().toStdString();
    EXPECT_EQ(location(), QStringLiteral("/work/me"));

    app->router().push(QStringLiteral("/work/me/goals"));
    ASSERT_TRUE(qobject_cast<WorkGoalsListScreen *>(app->navigatorView()->currentScreen()));
    app->router().push(QStringLiteral("/work/goal/create"));
    ASSERT_TRUE(qobject_cast<GoalCreateScreen *>(app->navigatorView()->currentScreen()));
    app->router().pop();
    app->router().push(QStringLiteral("/work/goal/g%201/transparency?title=Ship%20it"));
    auto *page = qobject_cast<WorkTransparencyScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(page);
    ASSERT_TRUE(runUntil([&] { return page->sheet() != nullptr; }));
    auto *sheet = qobject_cast<TransparencySheet *>(page->sheet()->content());
    ASSERT_TRUE(sheet);
    sheet->revokeLink()->click();
    ASSERT_TRUE(
        runUntil([&] { return qobject_cast<RevocationScreen *>(app->navigatorView()->currentScreen()) != nullptr; }));
}

namespace {

QString mediaDeviceId(const QString &label)
{
    for (const MediaDeviceInfo &d : testDeviceMonitor()->devices())
        if (d.label == label)
            return d.deviceId;
    return {};
}

} // namespace

// A call from another client reaches the application as `main` builds it: its shell's
// listener opens the incoming screen over whatever the user was looking at, and the
// buttons there decline or accept.
TEST_F(StartupTest, AnIncomingCallOpensTheCallScreenAndIsDeclinedOrAccepted)
{
    TestMediaDevices::install();
    TestMediaDevices::unplugAll();
    TestMediaDevices::plugMicrophone(QStringLiteral("alice mic"), 440);
    TestMediaDevices::plugMicrophone(QStringLiteral("app mic"), 880);
    runTask(testDeviceMonitor()->start());
    ASSERT_TRUE(runUntil([] { return TestMediaDevices::listedExactly({"alice mic", "app mic"}); }));
    TestAudioOutputs::reset(QStringLiteral("alice"));
    TestAudioOutputs::reset(QStringLiteral("app"));

    // This computer's account, started again over its stored login with media on loopback.
    start();
    const AuthSession me = registerThisComputer();
    stop();
    container = buildAppContainer(settings, {.authenticator = authenticator});
    auto media = std::make_shared<MediaSettings>();
    media->audioOutput = TestAudioOutputs::description(QStringLiteral("app"));
    media->localAddresses = {QStringLiteral("127.0.0.1")};
    media->preferredAudioInput = mediaDeviceId(QStringLiteral("app mic"));
    container->override(mediaSettingsProviderKey, media);
    start();
    ASSERT_TRUE(runUntil([&] { return location() == QStringLiteral("/messages"); }, 5000)) << location().toStdString();
    ASSERT_TRUE(runUntil([&] { return !service.socketsOfAccount(me.accountId).isEmpty(); }, 5000));

    // The caller: a second client on the same service, built as the call tests build one.
    addCallConversation(service, QStringLiteral("chat-am"), {QStringLiteral("alice"), me.accountId});
    auto alice = signedInContainer(service, QStringLiteral("alice"));
    auto aliceMedia = std::make_shared<MediaSettings>();
    aliceMedia->audioOutput = TestAudioOutputs::description(QStringLiteral("alice"));
    aliceMedia->localAddresses = {QStringLiteral("127.0.0.1")};
    aliceMedia->preferredAudioInput = mediaDeviceId(QStringLiteral("alice mic"));
    alice->override(mediaSettingsProviderKey, aliceMedia);
    ASSERT_TRUE(connectWebsocket(*alice, service, QStringLiteral("alice")));
    auto aliceNav = std::make_unique<NavigatorModel>();
    auto aliceHost = std::make_unique<PageHost>(*alice, *aliceNav);
    aliceNav->start(QStringLiteral("/messages"));
    spin(10);
    const auto aliceCalls = callServiceProvider(*alice);
    const auto myCalls = callServiceProvider(*container);

    const auto ringing = [&]() -> CallScreen * {
        aliceNav->push(QStringLiteral("/call/chat-am?type=voice"));
        CallScreen *screen = nullptr;
        const bool rang = runUntil(
            [&] {
                screen = qobject_cast<CallScreen *>(app->navigatorView()->currentScreen());
                return screen && myCalls->current().phase == CallPhase::incomingRinging;
            },
            10000);
        EXPECT_TRUE(rang) << location().toStdString();
        return rang ? screen : nullptr;
    };
    const auto bothClosed = [&] {
        EXPECT_TRUE(
            runUntil([&] { return !aliceHost->callScreen() && location() == QStringLiteral("/messages"); }, 10000))
            << location().toStdString();
        EXPECT_TRUE(runUntil([] { return liveMediaPipelines() == 0; }, 5000)) << liveMediaPipelines();
    };
    const auto click = [](CallScreen *screen, const char *name) {
        auto *b = screen->findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_TRUE(b && b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    };

    // Declined: nothing of the call stays open on either side.
    CallScreen *incoming = ringing();
    ASSERT_TRUE(incoming);
    EXPECT_TRUE(incoming->args().incoming);
    EXPECT_EQ(incoming->statusText(), QStringLiteral("수신 전화"));
    click(incoming, "declineButton");
    bothClosed();
    EXPECT_EQ(service.state<FakeCalls>().relayedOfType(QStringLiteral("rejected")).size(), 1);

    // Accepted: both sides connect and hear each other, and the caller's hang-up
    // closes the screen here.
    incoming = ringing();
    ASSERT_TRUE(incoming);
    click(incoming, "acceptButton");
    ASSERT_TRUE(runUntil(
        [&] {
            return aliceCalls->current().phase == CallPhase::connected &&
                   myCalls->current().phase == CallPhase::connected;
        },
        15000));
    ASSERT_TRUE(runUntil(
        [] {
            return TestAudioOutputs::levelDb(QStringLiteral("alice")) > -45 &&
                   TestAudioOutputs::levelDb(QStringLiteral("app")) > -45;
        },
        8000));
    click(aliceHost->callScreen(), "hangUpButton");
    bothClosed();
    EXPECT_EQ(myCalls->current().phase, CallPhase::ended);

    aliceHost.reset();
    aliceNav.reset();
    alice.reset();
    TestMediaDevices::unplugAll();
}
