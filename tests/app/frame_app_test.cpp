/*
 * Exercises the application frame end to end on a fake HTTP service: native crypto start-up
 * failure and timeout, the consistency and update checks that follow the first frame and resumes,
 * space and colour-blind theming, the splash hand-over, font registration, error hooks, router
 * redirects and locale override. FrameTest wires a container with in-memory stores and a manual
 * clock, and overrides the session, account-status and app-update providers so that their answers
 * come from fixture fields. Tests seed those fields, the stores and the fake service before
 * building the app. They then drive it by advancing the clock and polling with runUntil. Every
 * reported failure ends up in `reports`.
 */
#include "app/app_start.h"
#include "app/composition_root.h"
#include "app/startup_memory.h"
#include "router/screen_registry.h"
#include "router/navigator_model.h"
#include "app/ui/navigator_view.h"
#include "app/ui/account_suspended_screen.h"
#include "app/ui/splash_screen.h"
#include "app/ui/velto_app.h"
#include "core/app_update.h"
#include "core/core_providers.h"
#include "core/colorblind_mode.h"
#include "core/device_platform.h"
#include "foundation/task_helper.h"
#include "foundation/errors.h"
#include "core/space_session_service.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_providers.h"
#include "crypto/kt_gossip_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/velto_fonts.h"

#include "fake_diagnostics.h"
#include "fake_service.h"
#include "run_task.h"
#include "sodium_keypair.h"
#include "test_container.h"
#include "utf8.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace velto::test {
// SetUp calls this so that each endpoint the app requests has an answer on the fake service.
void installAllFakeRoutes(FakeService &service);
}

namespace {

// One received failure: `tag` is where it was reported, and `type` is errorTypeName of the
// exception or the type text passed to reportText.
struct Report {
    QString tag;
    QString type;
};

// A container on the fake service with in-memory stores and a manual clock.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The crypto-load-failed flag is process-wide, so it is cleared here and in TearDown to
        // keep one test's failure from leaking into the next.
        resetNativeCryptoLoadFailedForTests();
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        // The clock starts at the real current UTC time but moves only when a test calls advance
        // or setNow, so splash timers and recheck windows fire deterministically.
        clock = std::make_shared<ManualClock>(QDateTime::currentDateTimeUtc());
        // The container gets the same prefs and credentials objects the fixture holds, so a test
        // can seed them before makeApp.
        container = makeTestContainer(service, {.clock = clock,
                                                .credentials = credentials,
                                                .preferences = prefs,
                                                .reporter = recorder(),
                                                .dataDir = dataDir.path()});
        // Screens must be registered before any NavigatorView is built, including the standalone
        // ones some tests create.
        registerAllScreens(*screenRegistryProvider(*container));
        // The provider reads `session` on every load, so a test can set it before makeApp, or
        // reset it and call reload later to end the session.
        container->override(
            sessionProviderKey, std::make_shared<SessionProvider>([this]() -> QCoro::Task<std::optional<AuthSession>> {
                co_return std::optional<AuthSession>(session); // a copy: the promise moves what it returns
            }));
        using Status = AsyncProvider<std::optional<QString>>;
        // Reads `accountStatus` on each load; a test sets it to "suspended" to trigger the
        // suspended redirect.
        container->override(accountStatusProviderKey,
                            std::make_shared<Status>([this]() -> QCoro::Task<std::optional<QString>> {
                                co_return std::optional<QString>(accountStatus);
                            }));
        AppUpdateNotifier::Options options{service.apiBase(), QStringLiteral("1.0.0"), devicePlatformName()};
        // The notifier's failure callback appends to `reports` directly rather than going through
        // a Recorder.
        container->override(
            appUpdateProviderKey,
            std::make_shared<AppUpdateNotifier>(options, prefs.get(), clock,
                                                [this](std::exception_ptr e, const QString &, const QString &tag) {
                                                    reports << Report{tag, errorTypeName(e)};
                                                }));
    }

    void TearDown() override
    {
        // The window's websocket follows the active session: let readings of it that
        // are still in flight (superseded ones resume on the next turn) finish first.
        runUntil([&] { return !activeAuthSessionProvider(*container).value().isLoading(); });
        // A few extra event-loop turns let tasks resumed by the last session reading finish before
        // anything is destroyed.
        spin(20);
        // The app was built with a reference to the container, so it is destroyed first.
        app.reset();
        container.reset();
        // Tests may install hooks whose Recorder points at this fixture; removing them keeps later
        // reports from reaching a destroyed fixture.
        uninstallErrorHooks();
        resetNativeCryptoLoadFailedForTests();
    }

    // Every failure the container's reporter receives lands in `reports`.
    struct Recorder final : FailureReporter {
        // Holds a raw pointer, so it is usable only while the fixture lives.
        explicit Recorder(FrameTest *t) : test(t) {}
        void report(std::exception_ptr e, const QString &, const QString &tag) override
        {
            test->reports << Report{tag, errorTypeName(e)};
        }
        void reportText(const QString &type, const QString &, const QString &, const QString &tag) override
        {
            test->reports << Report{tag, type};
        }
        FrameTest *test;
    };
    // Each call makes a new Recorder, but all of them write to the same `reports`.
    std::shared_ptr<FailureReporter> recorder() { return std::make_shared<Recorder>(this); }

    void useLibrary(CoreLib &lib)
    {
        // The no-op deleter keeps the container from ever deleting the caller's CoreLib; its
        // lifetime stays with the test.
        container->override(coreLibProviderKey, std::shared_ptr<CoreLib>(&lib, [](CoreLib *) {}));
    }

    // Keeps report order, so comparisons against a list also check the order of reports.
    QStringList tags() const
    {
        QStringList out;
        for (const Report &r : reports)
            out << r.tag;
        return out;
    }

    // With no argument, options.ktCheck is left empty.
    std::unique_ptr<VeltoApp> makeApp(std::function<QCoro::Task<>()> kt = {})
    {
        VeltoApp::Options options;
        options.ktCheck = std::move(kt);
        return std::make_unique<VeltoApp>(*container, std::move(options));
    }

    void showAndSettle(VeltoApp &a)
    {
        a.resize(1000, 700);
        a.show();
        // Waits for the app's post-first-frame step, which runs the checks and font registration.
        ASSERT_TRUE(runUntil([&] { return a.postFrameDone(); }));
    }

    // The application goes to the background and comes back.
    void resume()
    {
        // An Inactive followed by an Active state is the pair that the app treats as a resume.
        app->onApplicationStateChanged(Qt::ApplicationInactive);
        app->onApplicationStateChanged(Qt::ApplicationActive);
    }

    // Counts the version-check GETs the fake service has received; used to tell whether the update
    // check ran.
    int versionChecks() const { return service.countTo("GET", QStringLiteral("/v1/app/version")); }

    FakeService service;
    QTemporaryDir dataDir;
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::optional<AuthSession> session;
    QString accountStatus = QStringLiteral("active");
    QList<Report> reports;
    std::unique_ptr<VeltoApp> app;
};

// The throw comes before any suspension, so the error surfaces wherever the task is awaited. The
// co_return only makes the lambda a coroutine.
CoreLib::Loader failingLoader()
{
    return [](QStringList) -> QCoro::Task<CoreLib::LoadedLibrary> {
        throw StateError(QStringLiteral("libvelto_crypto_ffi: cannot open shared object file"));
        co_return CoreLib::LoadedLibrary{};
    };
}

} // namespace

TEST_F(FrameTest, MissingLibraryShowsTheFirstScreenThenADialogOnlyItsButtonCloses)
{
    CoreLib::Options libOptions;
    libOptions.loader = failingLoader();
    CoreLib lib(libOptions);
    StartOptions options;
    // With diagnostics off, the only report expected is the library's own.
    options.initDiagnostics = false;
    useLibrary(lib);
    app = runTask(startApp(*container, std::move(options)));
    ASSERT_TRUE(app);
    EXPECT_TRUE(nativeCryptoLoadFailed());
    // Exactly one failure, tagged for the crypto init.
    EXPECT_EQ(tags(), QStringList{QStringLiteral("ffi.init")});
    EXPECT_EQ(app->windowTitle(), QStringLiteral("VELTO"));

    // Nothing before the first frame.
    EXPECT_FALSE(app->ffiErrorDialog());
    app->resize(1000, 700);
    app->show();
    EXPECT_TRUE(qobject_cast<SplashScreen *>(app->navigatorView()->currentScreen()));
    ASSERT_TRUE(runUntil([&] { return app->postFrameDone(); }));

    // A QPointer becomes null when the dialog is deleted, which is how its closing is detected
    // below.
    QPointer<FfiErrorDialog> dialog = app->ffiErrorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), s("암호화 모듈 로드 실패"));
    EXPECT_EQ(dialog->content(), s("VELTO 암호화 모듈(libvelto_crypto_ffi.so)을 불러오지 못했습니다.\n\n"
                                   "앱을 재설치하거나, 설치 폴더에서 누락된 파일을 복원한 뒤 다시 실행해 주세요."));
    EXPECT_EQ(dialog->okButton()->text(), s("확인"));

    // A click outside, Escape and the window's close leave it open.
    QTest::mouseClick(app->navigatorView(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());

    // Only the OK button dismisses it, and the dialog is then deleted.
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return dialog.isNull(); }));
    // The app goes on: the splash still hands over on time.
    clock->advance(SplashScreen::kHandOverMs);
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/onboarding/welcome"));
    // A resume never shows the dialog again.
    resume();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->ffiErrorDialog());
}

TEST_F(FrameTest, SlowLibraryCountsAsFailedAfterEightSecondsAndALateSuccessDoesNotClearIt)
{
    ChangeNotifier gate;
    bool loaderDone = false;
    CoreLib::Options libOptions;
    // The loader suspends until `gate` emits, then throws; `loaderDone` records that it actually
    // resumed.
    libOptions.loader = [&gate, &loaderDone](QStringList) -> QCoro::Task<CoreLib::LoadedLibrary> {
        co_await qCoro(&gate, &ChangeNotifier::changed);
        loaderDone = true;
        throw StateError(QStringLiteral("too late"));
    };
    CoreLib lib(libOptions);
    std::optional<bool> ready;
    // detach starts the coroutine without awaiting it; the immediately invoked lambda writes
    // loadNativeCrypto's result into `ready`.
    detach(
        [](CoreLib &lib, Clock &clock, std::shared_ptr<FailureReporter> r, std::optional<bool> &out) -> QCoro::Task<> {
            out = co_await loadNativeCrypto(lib, clock, r);
        }(lib, *clock, recorder(), ready));

    // 7999 ms is one short of the limit, so no result or failure yet; one more millisecond reaches
    // 8000 ms and triggers the timeout.
    clock->advance(7999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ready);
    EXPECT_FALSE(nativeCryptoLoadFailed());
    clock->advance(1);
    ASSERT_TRUE(runUntil([&] { return ready.has_value(); }));
    // A timed-out load resolves to false, not to an exception.
    EXPECT_FALSE(*ready);
    EXPECT_TRUE(nativeCryptoLoadFailed());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].tag, QStringLiteral("ffi.init"));
    EXPECT_EQ(reports[0].type, QStringLiteral("TimeoutError"));

    emit gate.changed(); // the attempt ends later; the flag stays
    EXPECT_TRUE(runUntil([&] { return loaderDone; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(nativeCryptoLoadFailed());
    // The loader's later throw is not reported a second time.
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(FrameTest, FirstFrameRunsBothChecksAndResumeSkipsTheUpdateCheckWithinSixHours)
{
    int ktRuns = 0;
    app = makeApp([&ktRuns]() -> QCoro::Task<> {
        ++ktRuns;
        co_return;
    });
    showAndSettle(*app);
    // The activation that comes with the first show is no resume.
    spin(50);
    EXPECT_EQ(ktRuns, 1);
    // lastCheckedMs is written only after a successful check, so its presence marks that success.
    ASSERT_TRUE(runUntil([&] { return prefs->getInt(QLatin1String(app_update_keys::lastCheckedMs)).has_value(); }));
    EXPECT_EQ(versionChecks(), 1);
    EXPECT_FALSE(app->ffiErrorDialog()); // the library did not fail

    // The check just succeeded: a resume runs only the consistency check.
    resume();
    // Waits to show that no second version GET arrives after the resume.
    spin(100);
    EXPECT_EQ(ktRuns, 2);
    EXPECT_EQ(versionChecks(), 1);

    // Other lifecycle changes are ignored.
    app->onApplicationStateChanged(Qt::ApplicationInactive);
    app->onApplicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(ktRuns, 2);

    // Six hours later: both.
    clock->setNow(clock->nowUtc().addMSecs(kAppUpdateRecheckWindowMs));
    resume();
    // Checked without spinning, because the consistency check starts within the resume call
    // itself.
    EXPECT_EQ(ktRuns, 3);
    EXPECT_TRUE(runUntil([&] { return versionChecks() == 2; })) << versionChecks();
    EXPECT_TRUE(
        runUntil([&] { return prefs->getInt(QLatin1String(app_update_keys::lastCheckedMs)) == clock->nowMs(); }));
}

TEST_F(FrameTest, ResumeWithoutAnySuccessfulCheckRunsBoth)
{
    // Only the first version GET fails with 500, so no successful check is ever recorded before
    // the resume.
    service.failNext("GET", QStringLiteral("/v1/app/version"), 500);
    int ktRuns = 0;
    app = makeApp([&ktRuns]() -> QCoro::Task<> {
        ++ktRuns;
        co_return;
    });
    showAndSettle(*app);
    // isWithinRecheckWindow is false here because no successful check time exists.
    ASSERT_TRUE(runUntil(
        [&] { return versionChecks() == 1 && appUpdateProvider(*container).isWithinRecheckWindow() == false; }));
    spin(50);
    resume();
    EXPECT_EQ(ktRuns, 2);
    EXPECT_TRUE(runUntil([&] { return versionChecks() == 2; }));
    // The retry on resume succeeds and records its time.
    EXPECT_TRUE(runUntil([&] { return prefs->getInt(QLatin1String(app_update_keys::lastCheckedMs)).has_value(); }));
}

TEST_F(FrameTest, ConsistencyCheckFailuresAreReportedByKindAndSwallowed)
{
    struct Case {
        std::function<void()> raise;
        QString tag;
    };
    // Each case pairs the exception the check throws with the tag it must be reported under.
    const std::vector<Case> cases{
        {[] { throw SplitViewSuspected(QStringLiteral("fork"), 10, 8); }, QStringLiteral("kt.split_view")},
        {[] { throw StateError(QStringLiteral("offline")); }, QStringLiteral("kt.gossip")},
    };
    for (const Case &c : cases) {
        reports.clear();
        // Captured by value, so the coroutine lambda holds its own copy of the thrower.
        auto raise = c.raise;
        app = makeApp([raise]() -> QCoro::Task<> {
            raise();
            co_return;
        });
        showAndSettle(*app);
        EXPECT_TRUE(runUntil([&] { return tags().contains(c.tag); })) << c.tag.toStdString();
        // Each kind lands only under its own tag and not under the other case's.
        EXPECT_FALSE(tags().contains(c.tag == QStringLiteral("kt.gossip") ? QStringLiteral("kt.split_view")
                                                                          : QStringLiteral("kt.gossip")));
        EXPECT_FALSE(app->ffiErrorDialog());
        // Reset between cases, so each case gets a fresh app and first frame.
        app.reset();
    }
}

TEST_F(FrameTest, WorkSpaceTurnsTheFrameDarkAndKeepsTheNavigation)
{
    // A stored session plus completed onboarding make the hand-over lead to /messages.
    session = AuthSession{QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("s1"), QStringLiteral("t"),
                          QStringLiteral("r")};
    prefs->setBool(QStringLiteral("onboarding_complete"), true);
    app = makeApp();
    showAndSettle(*app);
    ThemeController &theme = app->themeController();
    // Saved to compare against once the frame leaves the Work space.
    const bool systemDark = theme.systemDark();

    clock->advance(SplashScreen::kHandOverMs);
    ASSERT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/messages"); }));
    app->router().push(QStringLiteral("/messages/chat/c1"));
    QWidget *conversation = app->navigatorView()->currentScreen();
    ASSERT_TRUE(conversation);

    // Switching to Work darkens the theme at once while keeping the route and the same screen
    // widget.
    activeSpaceProvider(*container).set(VeltoSpace::Work);
    EXPECT_TRUE(theme.theme().isDark());
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/messages/chat/c1"));
    EXPECT_EQ(app->navigatorView()->currentScreen(), conversation);
    // The transition animation must finish within 2000 ms.
    EXPECT_TRUE(runUntil([&] { return !theme.isAnimating(); }, 2000));

    activeSpaceProvider(*container).set(VeltoSpace::Life);
    // Back in Life, darkness follows the system setting again.
    EXPECT_EQ(theme.theme().isDark(), systemDark);
    EXPECT_EQ(app->navigatorView()->currentScreen(), conversation);

    // Colour-blind mode rebuilds the theme without leaving the screen.
    colorblindModeProvider(*container).set(true);
    EXPECT_TRUE(theme.colorblind());
    EXPECT_EQ(app->navigatorView()->currentScreen(), conversation);
}

TEST_F(FrameTest, SplashHandsOverAfter1200MsAndSeedsTheWorkSwitch)
{
    // Seeds the stored Work flag that the splash is expected to load into
    // workSpaceEnabledProvider.
    runTask(credentials->write(kWorkEnabledKey, QStringLiteral("true")));
    app = makeApp();
    showAndSettle(*app);
    auto *splash = qobject_cast<SplashScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(splash);
    EXPECT_TRUE(runUntil([&] { return workSpaceEnabledProvider(*container).value(); }));

    // One millisecond short of the hand-over, the route is still /splash.
    clock->advance(SplashScreen::kHandOverMs - 1);
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/splash"));
    // The splash is drawn, but start-up is not over while it shows.
    EXPECT_FALSE(app->startupOver());
    clock->advance(1);
    // First launch without a session: the welcome step stays.
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/onboarding/welcome"));
    // Once the welcome step has been drawn, start-up's memory goes back.
    EXPECT_TRUE(runUntil([&] { return app->startupOver(); }));
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/onboarding/welcome"));
}

TEST_F(FrameTest, SplashDoesNothingOnceReplaced)
{
    runTask(credentials->write(kWorkEnabledKey, QStringLiteral("true")));
    NavigatorModel nav;
    // A NavigatorView without an app shows the splash's timer behaviour in isolation.
    nav.start(QStringLiteral("/splash"));
    NavigatorView view(*container, nav);
    QPointer<SplashScreen> splash = qobject_cast<SplashScreen *>(view.currentScreen());
    ASSERT_TRUE(splash);
    // Still alive under a page pushed above it: its timer does nothing.
    nav.push(QStringLiteral("/wallet"));
    clock->advance(SplashScreen::kHandOverMs);
    EXPECT_TRUE(splash);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/wallet"));
    // Gone: nothing is left to fire.
    nav.go(QStringLiteral("/onboarding/restore"));
    // Flushes deferred deletes so the QPointer reflects the splash's destruction.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(splash);
    clock->advance(SplashScreen::kHandOverMs);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/onboarding/restore"));
}

TEST_F(FrameTest, ReducedMotionShowsTheSealAtFullSizeAtOnce)
{
    // This setting is global; it is turned back on below so later code animates.
    setAnimationsDisabled(true);
    NavigatorModel nav;
    nav.start(QStringLiteral("/splash"));
    NavigatorView view(*container, nav);
    auto *splash = qobject_cast<SplashScreen *>(view.currentScreen());
    ASSERT_TRUE(splash);
    // With motion reduced, the seal is at its final scale and opacity from the start.
    EXPECT_DOUBLE_EQ(splash->sealScale(), 1.0);
    EXPECT_DOUBLE_EQ(splash->sealOpacity(), 1.0);
    EXPECT_FALSE(splash->isEntranceRunning());
    // Its first frame shows the seal: the splash registers the fonts before drawing it
    // (when nothing earlier in this process did).
    if (!VeltoFonts::isRegistered()) {
        (void)splash->grab();
        EXPECT_TRUE(VeltoFonts::isRegistered());
    }
    setAnimationsDisabled(false);
    clock->advance(SplashScreen::kHandOverMs);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/onboarding/welcome"));

    // A second splash with animations on, to compare against.
    NavigatorModel nav2;
    nav2.start(QStringLiteral("/splash"));
    NavigatorView view2(*container, nav2);
    auto *moving = qobject_cast<SplashScreen *>(view2.currentScreen());
    ASSERT_TRUE(moving);
    // The entrance starts with the splash's first frame.
    EXPECT_FALSE(moving->isEntranceRunning());
    (void)moving->grab();
    EXPECT_TRUE(moving->isEntranceRunning());
    // The entrance begins near a scale of 0.72, within a tolerance of 0.05.
    EXPECT_NEAR(moving->sealScale(), 0.72, 0.05);
}

// The first frame is the splash's seal before it shows: no text, so no font is needed
// for it, and the bundled fonts are registered right after it.
TEST_F(FrameTest, TheFirstFrameNeedsNoFontsAndTheyComeRightAfterIt)
{
    // Font registration is process-wide and is never undone, so it can be observed only if nothing
    // registered fonts earlier.
    if (VeltoFonts::isRegistered())
        GTEST_SKIP() << "the fonts were registered by an earlier test of this process";
    // Counts the paint events delivered anywhere while the bundled fonts are still unregistered.
    struct PaintWatch : QObject {
        int paintsWithoutFonts = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !VeltoFonts::isRegistered())
                ++paintsWithoutFonts;
            // Returning false lets every paint go through.
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    app = makeApp();
    showAndSettle(*app);
    qApp->removeEventFilter(&watch);
    // At least one frame was painted before the fonts existed.
    EXPECT_GT(watch.paintsWithoutFonts, 0);
    EXPECT_TRUE(VeltoFonts::isRegistered());
    QFont word(VeltoFonts::uiFamily());
    word.setWeight(QFont::DemiBold);
    // A DemiBold request resolves to the bundled family, so the registered fonts are the ones in
    // use.
    EXPECT_EQ(QFontInfo(word).family(), VeltoFonts::uiFamily());
}

TEST_F(FrameTest, AWindowThatIsNeverPaintedStillRunsItsStepAfterTheFirstFrame)
{
    // The display never exposes it: no paint reaches the window.
    struct NoPaint : QObject {
        // Swallows every Paint event in the application.
        bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::Paint; }
    } noPaint;
    app = makeApp();
    app->show();
    qApp->installEventFilter(&noPaint); // asked before the window's own watch
    QElapsedTimer waited;
    waited.start();
    // Allows up to three times the fallback wait.
    ASSERT_TRUE(runUntil([&] { return app->postFrameDone(); }, VeltoApp::kFirstFrameWaitMs * 3));
    // Reaching the fallback time, less a 50 ms tolerance, shows the step came from the timeout and
    // not from a paint.
    EXPECT_GE(waited.elapsed(), VeltoApp::kFirstFrameWaitMs - 50);
    EXPECT_TRUE(VeltoFonts::isRegistered());
    // The step after the first frame still starts the update check.
    EXPECT_TRUE(runUntil([&] { return versionChecks() == 1; }));
}

TEST_F(FrameTest, ZoneAndFrameworkHooksReportUnderTheirTags)
{
    installErrorHooks(recorder());
    // A detached task that throws has no awaiter, so the hook reports it as zone.uncaught.
    detach([]() -> QCoro::Task<> {
        throw StateError(QStringLiteral("boom"));
        co_return;
    }());
    // qCritical is reported as framework.error, while qWarning adds nothing; three tags are
    // expected in total.
    qCritical("something broke");
    qWarning("only a warning");
    // Returns true once the platform error has been handed to the reporter.
    EXPECT_TRUE(reportPlatformError(std::make_exception_ptr(ArgumentError(QStringLiteral("plugin")))));
    EXPECT_EQ(tags(), (QStringList{QStringLiteral("zone.uncaught"), QStringLiteral("framework.error"),
                                   QStringLiteral("platform.uncaught")}));
    uninstallErrorHooks();
}

TEST_F(FrameTest, ProviderChangesReRunTheRedirectForTheScreenOnShow)
{
    session = AuthSession{QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("s1"), QStringLiteral("t"),
                          QStringLiteral("r")};
    prefs->setBool(QStringLiteral("onboarding_complete"), true);
    // The fake service's version document marks the update as forced.
    service.state<FakeDiagnosticsState>().versionDocument["force"] = true;
    app = makeApp();
    app->resize(1000, 700);
    app->show();
    // A forced update known before the hand-over moves the splash; its timer then does nothing.
    EXPECT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/update-required"); }));
    clock->advance(SplashScreen::kHandOverMs);
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/update-required"));

    // The session ends: with the update no longer forced, the refresh sends the user to re-verify.
    service.state<FakeDiagnosticsState>().versionDocument["force"] = false;
    // A fresh check against the unforced document returns the status to None.
    detach(appUpdateProvider(*container).checkNow());
    ASSERT_TRUE(runUntil([&] { return appUpdateProvider(*container).state().status == AppUpdateStatus::None; }));
    // While a session exists, the chat route is allowed.
    app->router().go(QStringLiteral("/messages/chat/c1"));
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/messages/chat/c1"));
    session.reset();
    // Reloading with no session reruns the redirect for the shown screen and sends the user to
    // /reauth.
    sessionProvider(*container).reload();
    EXPECT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/reauth"); }));
}

TEST_F(FrameTest, ASuspendedAccountLandsOnTheSuspendedScreen)
{
    session = AuthSession{QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("s1"), QStringLiteral("t"),
                          QStringLiteral("r")};
    prefs->setBool(QStringLiteral("onboarding_complete"), true);
    // The account-status provider now answers "suspended".
    accountStatus = QStringLiteral("suspended");
    app = makeApp();
    app->resize(1000, 700);
    app->show();
    clock->advance(SplashScreen::kHandOverMs);
    ASSERT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/account/suspended"); }));
    EXPECT_TRUE(runUntil(
        [&] { return qobject_cast<AccountSuspendedScreen *>(app->navigatorView()->currentScreen()) != nullptr; }));
    // Browsing on is refused while the account stays suspended.
    app->router().go(QStringLiteral("/messages"));
    // Navigation elsewhere is redirected back while the status remains suspended.
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/account/suspended"));
    // The screen asks for the reason; let that answer arrive before the service stops.
    EXPECT_TRUE(runUntil([&] { return service.countTo("GET", QStringLiteral("/v1/accounts/me/suspension")) > 0; }));
    // Gives the suspension reply time to arrive before TearDown stops the service.
    spin(100);
}

TEST_F(FrameTest, LanguageOverrideSwitchesTheTextTableWithoutLeavingTheScreen)
{
    app = makeApp();
    showAndSettle(*app);
    QWidget *splash = app->navigatorView()->currentScreen();
    // "en_US" selects the table whose language code is "en", without replacing the current screen.
    localeOverrideProvider(*container).set(QStringLiteral("en_US"));
    ASSERT_TRUE(AppLocalizations::current());
    EXPECT_EQ(AppLocalizations::current()->languageCode(), QStringLiteral("en"));
    EXPECT_EQ(app->navigatorView()->currentScreen(), splash);
    // An unsupported language falls back to Korean.
    localeOverrideProvider(*container).set(QStringLiteral("ja"));
    EXPECT_EQ(AppLocalizations::current()->languageCode(), QStringLiteral("ko"));
}
