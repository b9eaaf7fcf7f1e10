/*
 * Drives one AppUpdateNotifier against the fake service's version document and checks what the
 * client shows for each answer: the soft-update banner, its slide-out dismissal stored in
 * preferences, the forced-update screen, and the root view's routing. Each step sets the document
 * with answer() and runs one checkNow() with check(); banners and screens built on the same
 * notifier follow its changed signal. The fixture's manual clock and in-memory preferences are
 * shared with the notifier and, in UpdateNoticeAppTest, with the whole container. Every URL the
 * code tries to open is caught by UrlCatcher, and animations are off unless a test turns them on.
 */
#include "app/app_start.h"
#include "app/composition_root.h"
#include "router/screen_registry.h"
#include "router/navigator_model.h"
#include "app/ui/app_shell.h"
#include "app/ui/navigator_view.h"
#include "app/ui/splash_screen.h"
#include "app/ui/update_banner.h"
#include "app/ui/update_required_screen.h"
#include "app/ui/velto_app.h"
#include "core/app_update.h"
#include "core/core_providers.h"
#include "core/device_platform.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/crypto_providers.h"
#include "ui/theme/motion_settings.h"
#include "ui/ui_providers.h"

#include "fake_diagnostics.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_container.h"
#include "shell_layouts.h"
#include "sodium_keypair.h"
#include "utf8.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Receives every address handed to the system's URL opener during a test, so
// nothing is ever launched and each attempt is seen.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in call order with duplicates, so a test that clicks two buttons expects two entries;
    // tests clear it before each case.
    QList<QUrl> opened;
public slots:
    // setUrlHandler calls this slot by its name "open", so renaming it breaks the catching.
    void open(const QUrl &url) { opened << url; }
};

// Non-web schemes are caught too, so an address the buttons must refuse is seen if it is opened
// anyway; any scheme not listed here would reach the real opener.
const QStringList kCaughtSchemes{QStringLiteral("http"), QStringLiteral("https"),  QStringLiteral("file"),
                                 QStringLiteral("ftp"),  QStringLiteral("mailto"), QStringLiteral("velto")};

class UpdateNoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The notifier built below takes service.apiBase(), so the service is started before it.
        ASSERT_TRUE(service.start());
        // Midday local time, so that the day of a dismissal is unambiguous.
        clock->setNow(QDateTime(QDate(2026, 3, 4), QTime(12, 0)).toUTC());
        // The notifier compares the document's versions with "1.4.0", stores dismissals in prefs
        // and reads the day from the manual clock.
        notifier = std::make_shared<AppUpdateNotifier>(
            AppUpdateNotifier::Options{service.apiBase(), QStringLiteral("1.4.0"), devicePlatformName()}, prefs.get(),
            clock, [this](std::exception_ptr e, const QString &, const QString &tag) {
                // Each failure the notifier reports is kept as "tag:ErrorType"; tests expect this
                // list to stay empty.
                reports << tag + ':' + errorTypeName(e);
            });
        // URL handlers are process-wide, so every caught scheme is routed to this fixture's
        // catcher for the test's length.
        for (const QString &scheme : kCaughtSchemes)
            QDesktopServices::setUrlHandler(scheme, &urls, "open");
        // The process-wide motion flag is saved here and restored in TearDown; turning animations
        // off lets banners sit at their place at once.
        motionWasDisabled = animationsDisabled();
        setAnimationsDisabled(true);
    }

    void TearDown() override
    {
        // The handlers point at urls, which dies with the fixture, so they are removed before it
        // goes.
        for (const QString &scheme : kCaughtSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
        setAnimationsDisabled(motionWasDisabled);
    }

    // Only sets what the fake service will answer; nothing changes on screen until the next
    // check().
    void answer(Json doc) { service.state<FakeDiagnosticsState>().versionDocument = std::move(doc); }
    // Runs one check to completion, so the notifier's new state is already emitted when this
    // returns.
    void check() { runTask(notifier->checkNow()); }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<InMemoryPreferenceStore> prefs = std::make_shared<InMemoryPreferenceStore>();
    std::shared_ptr<AppUpdateNotifier> notifier;
    UrlCatcher urls;
    QStringList reports;
    bool motionWasDisabled = false;
};

// A shown window holding one banner above a filler, as a shell places it.
struct BannerHost {
    // Owns the layout, the banner and the filler through Qt's parent chain.
    QWidget window;
    UpdateBanner *banner;
    QWidget *content;

    explicit BannerHost(AppUpdateNotifier &notifier)
    {
        // Zero margins and spacing make the banner's bottom touch the content's top, which the
        // geometry checks rely on.
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new UpdateBanner(notifier);
        column->addWidget(banner);
        content = new QWidget;
        // Stretch 1 gives all spare height to the filler, so the banner keeps its own height.
        column->addWidget(content, 1);
        window.resize(800, 400);
        window.show();
        // Lets show() and the layout take effect before a test reads sizes.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(UpdateNoticeTest, BannerFollowsTheNotifierState)
{
    BannerHost host(*notifier);
    UpdateBanner *banner = host.banner;
    // Processes events first so a state change still queued has reached the banner before it is
    // read.
    const auto hidden = [&] {
        QCoreApplication::processEvents();
        return !banner->isOffered() && banner->height() == 0 && !banner->downloadButton()->isVisible();
    };
    EXPECT_TRUE(hidden()); // nothing known yet

    // A soft update without notes: the headline and the second line, 8 above and below.
    answer(Json{{"latest", "1.5.0"}, {"download_url", "https://example.org/setup.exe"}});
    check();
    QCoreApplication::processEvents();
    ASSERT_TRUE(banner->isOffered());
    EXPECT_EQ(banner->headline()->text(), s("새 버전이 있어요"));
    EXPECT_TRUE(banner->subline()->isVisible());
    EXPECT_EQ(banner->subline()->text(), s("설치 파일을 내려받아 덮어쓰기 설치하면 돼요."));
    // 44 is the download button's height with 8 pixels of padding above and below.
    EXPECT_EQ(banner->height(), 8 + 44 + 8);
    EXPECT_TRUE(banner->downloadButton()->isVisible());
    EXPECT_EQ(banner->downloadButton()->text(), s("다운로드"));
    EXPECT_EQ(banner->downloadButton()->height(), 44);
    EXPECT_EQ(banner->dismissButton()->accessibleName(), s("나중에"));
    EXPECT_FALSE(banner->dismissButton()->icon().isNull());
    EXPECT_EQ(banner->dismissButton()->size(), QSize(36, 44));
    // Animations are off from SetUp, so the offset is already 0.
    EXPECT_EQ(banner->slideOffset(), 0); // still animations: at its place at once
    EXPECT_LE(banner->geometry().bottom(), host.content->geometry().top());

    // Notes: one line 44 high, cut after 20 characters.
    struct Case {
        QString notes;
        QString headline;
    };
    const QString twenty = s("가나다라마바사아자차카타파하 빠른 전송");
    // Guards the cut cases below: they only test the 20-character limit while this string is
    // exactly 20 long.
    ASSERT_EQ(twenty.size(), 20);
    // Exactly 20 characters stay whole, 21 are cut to 20 plus an ellipsis, and tags are shown as
    // literal text.
    for (const Case &c :
         {Case{twenty, s("새 버전 — ") + twenty}, Case{twenty + s("!"), s("새 버전 — ") + twenty + s("…")},
          Case{s("<b>굵게</b>"), s("새 버전 — <b>굵게</b>")}}) {
        SCOPED_TRACE(c.notes.toStdString());
        answer(Json{{"latest", "1.5.0"}, {"notes", c.notes.toStdString()}});
        check();
        QCoreApplication::processEvents();
        EXPECT_TRUE(banner->isOffered());
        EXPECT_EQ(banner->headline()->text(), c.headline);
        EXPECT_EQ(banner->headline()->textFormat(), Qt::PlainText); // the service's notes are never markup
        EXPECT_FALSE(banner->subline()->isVisible());
        EXPECT_EQ(banner->height(), UpdateBanner::kNotesHeight);
    }

    // A forced update or none: no banner.
    answer(Json{{"latest", "1.5.0"}, {"force", true}});
    check();
    EXPECT_EQ(notifier->state().status, AppUpdateStatus::Force);
    EXPECT_TRUE(hidden());
    // A plain newer version brings the banner back after the forced answer.
    answer(Json{{"latest", "1.5.0"}});
    check();
    EXPECT_FALSE(hidden());
    // An empty document means no update, and status becomes None.
    answer(Json::object());
    check();
    EXPECT_EQ(notifier->state().status, AppUpdateStatus::None);
    EXPECT_TRUE(hidden());
    EXPECT_TRUE(reports.isEmpty()) << reports.join(',').toStdString();
}

TEST_F(UpdateNoticeTest, DismissSlidesTheBarAwayThenRecordsOneDismissalForEveryShell)
{
    // Turned on here so the slide-in and slide-out run; TearDown restores the saved flag.
    setAnimationsDisabled(false);
    answer(Json{{"latest", "1.5.0"}, {"notes", "빨라졌어요"}});
    check();
    // Two shells on one notifier, the second built after the check.
    BannerHost first(*notifier);
    BannerHost second(*notifier);
    ASSERT_TRUE(first.banner->isOffered());
    // Waits for both bars to finish sliding in before dismissing.
    ASSERT_TRUE(runUntil([&] { return first.banner->slideOffset() == 0 && second.banner->slideOffset() == 0; }, 2000));

    // A new state that hides the bar while it slides away cancels that dismissal: the
    // next time the bar is offered, its slide-in records nothing.
    first.banner->dismissButton()->click();
    // Emitting a state without the banner mid-slide must cancel the pending dismissal of the first
    // bar.
    emit notifier->changed(notifier->state().withoutBanner());
    EXPECT_FALSE(first.banner->isOffered());
    emit notifier->changed(notifier->state());
    ASSERT_TRUE(first.banner->isOffered());
    ASSERT_TRUE(runUntil([&] { return first.banner->slideOffset() == 0; }, 2000));
    spin(50);
    EXPECT_TRUE(first.banner->isOffered());
    // The cancelled dismissal left the count unset.
    EXPECT_FALSE(prefs->getInt(QString::fromLatin1(app_update_keys::softDismissCount)).has_value());

    QTest::mouseClick(first.banner->dismissButton(), Qt::LeftButton);
    // The bar is already sliding away, so this second click must neither restart it nor add a
    // second dismissal.
    first.banner->dismissButton()->click(); // a second click while sliding changes nothing
    // The dismissal is recorded once the bar is out of sight.
    EXPECT_FALSE(prefs->getInt(QString::fromLatin1(app_update_keys::softDismissCount)).has_value());
    // Both bars go, since the dismissal goes through the shared notifier rather than one banner.
    ASSERT_TRUE(runUntil([&] { return !first.banner->isOffered(); }, 2000));
    EXPECT_FALSE(second.banner->isOffered());
    EXPECT_EQ(first.banner->height(), 0);
    EXPECT_EQ(second.banner->height(), 0);
    // Dismissing only hides the bar; the notifier still reports a soft update.
    EXPECT_EQ(notifier->state().status, AppUpdateStatus::Soft);
    EXPECT_EQ(prefs->getInt(QString::fromLatin1(app_update_keys::softDismissCount)), 1);
    EXPECT_EQ(prefs->getString(QString::fromLatin1(app_update_keys::softDismissVersion)), QStringLiteral("1.5.0"));
    // The stored day is the clock's local day, which the midday time set in SetUp keeps the same
    // in any time zone.
    EXPECT_EQ(prefs->getString(QString::fromLatin1(app_update_keys::softDismissDate)), QStringLiteral("2026-03-04"));

    // The same day's next check keeps it hidden; the next day's brings it back, sliding in.
    check();
    EXPECT_FALSE(first.banner->isOffered());
    clock->setNow(clock->nowUtc().addDays(1));
    check();
    ASSERT_TRUE(first.banner->isOffered());
    // A negative offset means the bar starts above its place and slides down to 0.
    EXPECT_LT(first.banner->slideOffset(), 0);
    EXPECT_TRUE(runUntil([&] { return first.banner->slideOffset() == 0; }, 2000));
}

TEST_F(UpdateNoticeTest, DownloadButtonsOpenOnlyWebAddresses)
{
    BannerHost host(*notifier);
    // The screen is built before any answer and must follow each new notifier state.
    UpdateRequiredScreen screen(*notifier);
    struct Case {
        std::optional<const char *> url;
        bool opens;
    } cases[] = {
        {"https://download.example.org/velto/VeltoSetup-1.5.0.exe", true},
        {"http://download.example.org/setup.exe", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"velto://update", false},
        {"mailto:someone@example.org", false},
        {"javascript:alert(1)", false},
        {"https:///no-host", false},
        {"not a url at all", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.value_or("(none)"));
        Json doc{{"latest", "1.5.0"}};
        // The nullopt case leaves download_url out of the document entirely.
        if (c.url)
            doc["download_url"] = *c.url;
        answer(doc);
        check();
        ASSERT_TRUE(host.banner->isOffered());
        urls.opened.clear();
        // The banner's button and the forced screen's button are both pressed for each address.
        QTest::mouseClick(host.banner->downloadButton(), Qt::LeftButton);
        screen.updateButton()->click();
        const QList<QUrl> expected =
            c.opens ? QList<QUrl>{QUrl(QString::fromUtf8(*c.url)), QUrl(QString::fromUtf8(*c.url))} : QList<QUrl>{};
        EXPECT_EQ(urls.opened, expected);
    }
}

TEST_F(UpdateNoticeTest, UpdateRequiredScreenShowsItsTextsAndTheFullNotes)
{
    const QString notes = s("보안 수정이 포함된 업데이트예요. 꼭 설치해 주세요.");
    answer(Json{{"latest", "2.0.0"},
                {"min_supported", "2.0.0"},
                {"notes", notes.toStdString()},
                {"download_url", "https://download.example.org/2.0.0"}});
    check();
    ASSERT_EQ(notifier->state().status, AppUpdateStatus::Force);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new UpdateRequiredScreen(*notifier);
    layout->addWidget(screen);
    window.resize(800, 700);
    window.show();
    // Lays out the screen before its geometry is read.
    QCoreApplication::processEvents();

    EXPECT_EQ(screen->title()->text(), s("앱을 업데이트해 주세요"));
    EXPECT_EQ(screen->body()->text(),
              s("계속 사용하려면 최신 버전이 필요해요. 업데이트 후 돌아오면 그대로 이어서 쓸 수 있어요."));
    EXPECT_TRUE(screen->versionLine()->isVisible());
    EXPECT_EQ(screen->versionLine()->text(), s("버전 2.0.0 — ") + notes); // never cut here
    EXPECT_EQ(screen->versionLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->updateButton()->text(), s("지금 업데이트"));
    // As wide as the column inside the 32-pixel side padding.
    EXPECT_EQ(screen->updateButton()->width(), screen->width() - 64);
    EXPECT_EQ(screen->updateButton()->height(), 52);
    // The update button sits below the version line.
    EXPECT_GT(screen->updateButton()->geometry().top(), screen->versionLine()->geometry().bottom());
    QTest::mouseClick(screen->updateButton(), Qt::LeftButton);
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://download.example.org/2.0.0"))});

    // Without notes there is no version line.
    answer(Json{{"latest", "2.0.0"}, {"force", true}});
    check();
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->versionLine()->isVisible());

    // A back request is refused and closes the application's window.
    QTest::mousePress(screen, Qt::BackButton);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(UpdateNoticeTest, EveryShellInBothLayoutsShowsTheBannerAboveItsContent)
{
    answer(Json{{"latest", "1.5.0"}, {"notes", "새 기능"}});
    check();
    AppContainer container;
    NavigatorModel nav;
    NavigatorView view(container, nav);
    // The view asks this factory for a banner in each shell it builds; each shell gets a new
    // banner on the same notifier.
    view.setBannerFactory([this](AppContainer &, NavigatorModel &) { return new UpdateBanner(*notifier); });
    nav.start(QStringLiteral("/messages"));
    view.resize(1000, 700);
    view.show();

    // Runs the checks once for each shell layout, desktop and narrow; isDesktopLayout must match
    // kDesktopMinWidth.
    forEachShellLayout(view, nav, "/messages", [&](ShellView &shell) {
        EXPECT_EQ(shell.isDesktopLayout(), shell.width() >= ShellView::kDesktopMinWidth);
        auto *banner = shell.bannerSlot()->findChild<UpdateBanner *>();
        ASSERT_TRUE(banner);
        EXPECT_TRUE(banner->isVisible());
        EXPECT_EQ(banner->height(), UpdateBanner::kNotesHeight);
        EXPECT_EQ(banner->headline()->text(), s("새 버전 — 새 기능"));
        // The banner slot ends above the shell's content in every layout.
        EXPECT_LE(shell.bannerSlot()->geometry().bottom(), shell.content()->geometry().top());
    });
}

namespace {

// The root view on the fake service with a signed-in user whose onboarding is done.
class UpdateNoticeAppTest : public UpdateNoticeTest {
protected:
    void SetUp() override
    {
        UpdateNoticeTest::SetUp();
        // Clears the process-wide crypto load failure flag so an earlier test cannot change this
        // one; TearDown clears it again.
        resetNativeCryptoLoadFailedForTests();
        container = makeTestContainer(
            service, {.clock = clock, .preferences = prefs, .reporter = recorder, .dataDir = dataDir.path()});
        registerAllScreens(*screenRegistryProvider(*container));
        // A binding of its own that was never loaded: the process-wide one is loaded
        // once an earlier test started the program, and with it the window would top
        // up the prekeys of this made-up login (which the service refuses).
        container->override(coreLibProviderKey, std::shared_ptr<CoreLib>(&lib, [](CoreLib *) {}));
        motionSettingsProvider(*container)->setDisableAnimations(true);
        // A fixed session makes the user signed in without a login.
        container->override(sessionProviderKey,
                            std::make_shared<SessionProvider>([]() -> QCoro::Task<std::optional<AuthSession>> {
                                co_return AuthSession{QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("s1"),
                                                      QStringLiteral("t"), QStringLiteral("r")};
                            }));
        using Status = AsyncProvider<std::optional<QString>>;
        container->override(accountStatusProviderKey,
                            std::make_shared<Status>(
                                []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("active"); }));
        // The container's update provider is the fixture's notifier, so answer() and check() reach
        // the root view.
        container->override(appUpdateProviderKey, notifier);
        // Marks onboarding done so the router goes to the messages screen.
        prefs->setBool(QStringLiteral("onboarding_complete"), true);
    }

    void TearDown() override
    {
        // The window goes before the container it reads from, then the base restores URL handlers
        // and motion.
        app.reset();
        container.reset();
        resetNativeCryptoLoadFailedForTests();
        UpdateNoticeTest::TearDown();
    }

    QTemporaryDir dataDir;
    CoreLib lib;
    std::shared_ptr<RecordingReporter> recorder = std::make_shared<RecordingReporter>();
    // Declared after lib and recorder, so it is destroyed before them.
    std::unique_ptr<AppContainer> container;
    std::unique_ptr<VeltoApp> app;
};

} // namespace

TEST_F(UpdateNoticeAppTest, RootViewShowsTheBannerInTheShellAndTheNoticeForAForcedUpdate)
{
    answer(Json{{"latest", "1.5.0"}, {"notes", "속도 개선"}});
    app = std::make_unique<VeltoApp>(*container);
    app->resize(1000, 700);
    app->show();
    // No check() is called: starting the root view itself brings the notifier to a banner state.
    ASSERT_TRUE(runUntil([&] { return app->postFrameDone() && notifier->state().showBanner; }));
    // The splash waits on the manual clock, so the clock is moved by its hand-over time.
    clock->advance(SplashScreen::kHandOverMs);
    ASSERT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/messages"); }));

    ShellView *shell = app->navigatorView()->shellView();
    ASSERT_TRUE(shell);
    auto *banner = shell->bannerSlot()->findChild<UpdateBanner *>();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->headline()->text(), s("새 버전 — 속도 개선"));

    // The service now forces the update: every location goes to the notice.
    answer(Json{{"latest", "2.0.0"}, {"force", true}, {"notes", "필수 업데이트"}});
    check();
    // A forced update sends the router to the notice.
    ASSERT_TRUE(runUntil([&] { return app->router().currentLocation() == QStringLiteral("/update-required"); }));
    auto *screen = qobject_cast<UpdateRequiredScreen *>(app->navigatorView()->currentScreen());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->versionLine()->text(), s("버전 2.0.0 — 필수 업데이트"));
    // Any other location is refused while the update is forced.
    app->router().go(QStringLiteral("/messages"));
    EXPECT_EQ(app->router().currentLocation(), QStringLiteral("/update-required"));
    // Neither the notifier nor the app's reporter recorded a failure.
    EXPECT_TRUE(reports.isEmpty() && recorder->entries.isEmpty())
        << (reports + recorder->tags()).join(',').toStdString();
}

#include "update_notice_test.moc"
