// The open-chat portal reached through its route: the chat mode's entries and the
// rooms' discovery, the mode tabs and requests, the cross-fade; and the match screens
// of its video and voice tabs against the fake pool: consent, every view, the errors
// of entering, report and block answers, the camera chooser and device errors.
#include "calls/call_providers.h"
#include "calls/match_consent.h"
#include "calls/match_service.h"
#include "calls/ui/avatar_blur_widget.h"
#include "calls/ui/consent_gate.h"
#include "calls/ui/effect_tray.h"
#include "calls/ui/in_call_control_row.h"
#include "calls/ui/match_ended_summary.h"
#include "calls/ui/match_filter_sheet.h"
#include "calls/ui/match_screen.h"
#include "calls/ui/mode_switcher.h"
#include "calls/ui/open_chat_portal_screen.h"
#include "calls/ui/presence_sheets.h"
#include "calls/ui/report_sheet.h"
#include "calls/ui/swipe_hint.h"
#include "calls/ui/voice_waveform.h"
#include "core/core_providers.h"
#include "core/space_session_service.h"
#include "foundation/preference_store.h"
#include "platform/media/media_providers.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"

#include "call_test_support.h"
#include "fake_match.h"
#include "page_host.h"
#include "scripted_media.h"
#include "widget_texts.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// One signed-in client. The scripted engine is created with the struct and shared into the
// container, so the test can script devices and failures and read peer connections. The container
// and host stay null until setUpClient fills them.
struct PortalClient {
    std::unique_ptr<AppContainer> container;
    std::shared_ptr<ScriptedMediaEngine> engine = std::make_shared<ScriptedMediaEngine>();
    NavigatorModel nav;
    std::unique_ptr<PageHost> host;
};

// Fixture for every test here: alice is built in SetUp, while bob is built only by tests that call
// setUpClient. TearDown handles either, and each test reaches the portal through the navigator
// rather than by constructing screens.
class OpenChatPortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expectations below compare against Korean strings, so the Korean localization is
        // installed before anything is built.
        AppLocalizations::install(QStringLiteral("ko"));
        // Each client's container talks to this fake service, so an ASSERT here ends the test
        // before any client is set up if the service cannot start.
        ASSERT_TRUE(service.start());
        setUpClient(alice, QStringLiteral("alice"));
    }
    void TearDown() override
    {
        // Bob's container is null unless the test set him up, hence the skip. The host goes first
        // so no screen outlives the match service it watches. Disposing the match service may
        // start requests, so the loop waits until the auth session is no longer loading.
        for (PortalClient *c : {&alice, &bob}) {
            if (!c->container)
                continue;
            c->host.reset();
            matchServiceProvider(*c->container)->dispose();
            runUntil([&] { return !activeAuthSessionProvider(*c->container).value().isLoading(); });
        }
        // Containers are destroyed only after both clients are disposed and pending events have
        // run, so one client's teardown never runs against a destroyed sibling.
        spin(30);
        for (PortalClient *c : {&alice, &bob})
            c->container.reset();
        spin(20);
    }
    // The age flag is set so video entries pass unless a case clears it. The engine override comes
    // before the websocket connect and the host, so everything built afterwards uses the scripted
    // engine.
    void setUpClient(PortalClient &c, const QString &account)
    {
        c.container = signedInContainer(service, account);
        service.state<FakeAccounts>().byId(account)->ageVerified18 = true;
        c.container->override(mediaEngineProviderKey, c.engine);
        ASSERT_TRUE(connectWebsocket(*c.container, service, account));
        c.host = std::make_unique<PageHost>(*c.container, c.nav);
    }
    // Stores consent for both kinds (true is video, false is voice, as the gate test shows), so
    // match tabs open on the ready view instead of the consent gate.
    void consent(PortalClient &c)
    {
        saveConsent(*preferenceStoreProvider(*c.container), true);
        saveConsent(*preferenceStoreProvider(*c.container), false);
    }
    // Null whenever the current page is not the portal, which the tests use to check that a pop or
    // a request landed back on it.
    OpenChatPortalScreen *portal(PortalClient &c) { return qobject_cast<OpenChatPortalScreen *>(c.host->current()); }
    // Ten spins give the navigator time to build the page before it is looked up.
    OpenChatPortalScreen *openPortal(PortalClient &c)
    {
        c.nav.start(QStringLiteral("/openchat"));
        spin(10);
        return portal(c);
    }
    // Null in chat mode, where the body is not a match screen.
    MatchScreen *matchScreen(PortalClient &c) { return qobject_cast<MatchScreen *>(portal(c)->body()); }
    // Switches the portal to a match tab and waits until its fade is over.
    MatchScreen *openMatch(PortalClient &c, OpenChatMode mode)
    {
        portal(c)->switcher()->tab(mode)->click();
        runUntil([&] { return portal(c)->fadeMs() == 0; });
        // If the tab refused the switch (a disabled video tab), the body is still the chat body
        // and this returns null.
        return matchScreen(c);
    }
    // Empty when no toast is up, so startsWith and equality checks fail cleanly instead of
    // dereferencing null.
    static QString toastText(QWidget *w)
    {
        VeltoToast *t = VeltoToast::current(w);
        return t ? t->text() : QString();
    }
    // Reads the service's phase directly, independent of what the screen shows, so tests can
    // compare the two.
    static MatchPhase phase(PortalClient &c) { return matchServiceProvider(*c.container)->current().phase; }

    // One service backs both clients, so the pool, relayed signals and recorded requests of both
    // are visible through it.
    FakeService service;
    PortalClient alice, bob;
};

} // namespace

// The registry entry is added before the portal opens so the chat body can find the discovery
// builder when it is created. The loop then checks every one of the seven entries and shortcuts:
// an accessible name starting with its title, a height of at least 48, a push of exactly its
// location, and a pop that lands back on the portal.
TEST_F(OpenChatPortalTest, EveryChatEntryPushesItsLocationAndTheDiscoveryComesFromTheRegistry)
{
    // The rooms area registers the discovery; calls only looks it up.
    screenRegistryProvider(*alice.container)
        ->add(ScreenId::OpenChatDiscoveryScreen, [](AppContainer &, NavigatorModel &, const RouteMatch &) {
            auto *w = new QWidget;
            w->setObjectName(QStringLiteral("discovery"));
            return w;
        });
    ASSERT_TRUE(openPortal(alice));
    EXPECT_EQ(portal(alice)->mode(), OpenChatMode::chat);
    EXPECT_TRUE(portal(alice)->body()->findChild<QWidget *>(QStringLiteral("discovery")));
    alice.host->picture("openchat_chat_mode.png");
    QList<OpenChatPortalScreen::Entry> all = OpenChatPortalScreen::entries() + OpenChatPortalScreen::shortcuts();
    ASSERT_EQ(all.size(), 7);
    for (const OpenChatPortalScreen::Entry &e : all) {
        SCOPED_TRACE(e.location.toStdString());
        QPushButton *b = portal(alice)->entryButton(e.location);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->accessibleName().startsWith(e.title));
        EXPECT_GE(b->height(), 48);
        b->click();
        spin(5);
        ASSERT_TRUE(alice.nav.currentPage());
        EXPECT_EQ(alice.nav.currentPage()->location, e.location);
        alice.nav.pop();
        spin(5);
        ASSERT_TRUE(portal(alice));
    }
}

// Nothing is registered for discovery here, so the chat mode shows its cannot-load text. runUntil
// is used because the text may appear only after the body is built, and the entry buttons are
// still expected alongside it.
TEST_F(OpenChatPortalTest, WithoutTheRoomsAreaTheChatModeSaysSoAndKeepsItsEntries)
{
    ASSERT_TRUE(openPortal(alice));
    EXPECT_TRUE(runUntil(
        [&] { return visibleTexts(portal(alice)).contains(QStringLiteral("공개 채팅방을 불러올 수 없습니다")); }));
    EXPECT_TRUE(portal(alice)->entryButton(QStringLiteral("/openchat/letter/compose")));
}

TEST_F(OpenChatPortalTest, ADisabledVideoTabStillObeysARequestAndTheFadeFollowsTheMotionSetting)
{
    // The app config turns the video mode off. The portal learns of it asynchronously, hence the
    // wait on videoDisabled before the tab is checked.
    service.state<FakeAccounts>().appConfig = Json{{"match_video_mode_enabled", false}};
    ASSERT_TRUE(openPortal(alice));
    ASSERT_TRUE(runUntil([&] { return portal(alice)->videoDisabled(); }));
    EXPECT_EQ(portal(alice)->switcher()->tab(OpenChatMode::video)->accessibleName(),
              ModeSwitcher::videoDisabledSpokenLabel());
    // Clicking the disabled tab leaves the portal in chat mode.
    portal(alice)->switcher()->tab(OpenChatMode::video)->click();
    EXPECT_EQ(portal(alice)->mode(), OpenChatMode::chat);

    // A request is obeyed even for the disabled mode, and the provider reads none again.
    openChatModeRequestProvider(*alice.container).set(OpenChatMode::video);
    // The request switches the mode at once and is consumed: the provider reads nullopt again, so
    // the same request can be set later.
    EXPECT_EQ(portal(alice)->mode(), OpenChatMode::video);
    EXPECT_EQ(openChatModeRequestProvider(*alice.container).value(), std::nullopt);
    EXPECT_TRUE(qobject_cast<VideoMatchScreen *>(portal(alice)->body()));
    // Right after a switch with animations on, the fade runs the full kFadeMs.
    EXPECT_EQ(portal(alice)->fadeMs(), OpenChatPortalScreen::kFadeMs);

    // Reduced motion is a global setting; with it on, the next switch uses kReducedFadeMs, and it
    // is switched back before the test goes on.
    setAnimationsDisabled(true);
    // A QPointer tracks the video body, so its deletion after the fade shows the mode that was
    // left did not stay alive.
    QPointer<QWidget> left = portal(alice)->body();
    portal(alice)->switcher()->tab(OpenChatMode::voice)->click();
    EXPECT_EQ(portal(alice)->fadeMs(), OpenChatPortalScreen::kReducedFadeMs);
    EXPECT_TRUE(qobject_cast<VoiceMatchScreen *>(portal(alice)->body()));
    ASSERT_TRUE(runUntil([&] { return left.isNull(); })); // the mode that was left is disposed
    setAnimationsDisabled(false);

    // Coming back builds a fresh chat body.
    openChatModeRequestProvider(*alice.container).set(OpenChatMode::chat);
    // Checking a chat entry button confirms a chat body exists again after the match modes.
    EXPECT_TRUE(portal(alice)->entryButton(QStringLiteral("/openchat/thought/pool")));
}

// Alice has not consented, so the voice tab opens on the gate first. The gate is for voice, and
// ticking plus starting stores consent for voice only: hasConsented with false is true, with true
// it stays false.
TEST_F(OpenChatPortalTest, TheGateComesFirstAndTwoClientsGoThroughEveryViewToTheSummary)
{
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->view(), MatchScreen::View::consent);
    ASSERT_TRUE(screen->consentGate());
    alice.host->picture("match_consent_gate.png");
    EXPECT_FALSE(screen->consentGate()->forVideo());
    screen->consentGate()->confirmBox()->click();
    screen->consentGate()->startButton()->click();
    EXPECT_EQ(screen->view(), MatchScreen::View::ready);
    EXPECT_TRUE(hasConsented(*preferenceStoreProvider(*alice.container), false));
    EXPECT_FALSE(hasConsented(*preferenceStoreProvider(*alice.container), true));

    // Alone in the pool: the empty-pool view; "나중에 하기" leaves and shows the ready view.
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::emptyPool; }));
    screen->laterButton()->click();
    ASSERT_TRUE(
        runUntil([&] { return screen->view() == MatchScreen::View::ready && phase(alice) == MatchPhase::idle; }));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/match/leave")).size(), 1);

    // Bob consents ahead of time, so his tab opens straight on ready. Alice enters first and
    // waits; bob's entry then pairs them.
    setUpClient(bob, QStringLiteral("bob"));
    consent(bob);
    ASSERT_TRUE(openPortal(bob));
    MatchScreen *other = openMatch(bob, OpenChatMode::voice);
    ASSERT_EQ(other->view(), MatchScreen::View::ready);
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    other->startButton()->click();
    // The wait ends once both clients have a peer connection and alice's log shows an answer set
    // as her remote description, the point after which the test can mark the connections
    // connected.
    ASSERT_TRUE(runUntil([&] {
        return alice.engine->lastPc() && bob.engine->lastPc() &&
               alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
    }));
    // The count is read before the connected state, so the later check proves that reaching
    // connected added voice notifications and none of the video kind.
    const int before = screen->connectedNotifications(MatchKind::voice);
    // The scripted connections are moved to Connected by the test; the screen's connected view
    // follows from that state change.
    for (PortalClient *c : {&alice, &bob})
        c->engine->lastPc()->setState(PeerConnectionState::Connected);
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::connected; }));
    EXPECT_GT(screen->connectedNotifications(MatchKind::voice), before);
    EXPECT_EQ(screen->connectedNotifications(MatchKind::video), 0);
    EXPECT_EQ(screen->peerLabel()->text(), QStringLiteral("@bob"));
    // Voice has no top report button, only the one in the control row.
    EXPECT_FALSE(screen->topReportButton()); // voice reports from the control row
    ASSERT_TRUE(screen->controlRow()->reportButton());

    // The microphone flag flips with every press, whatever the tracks were.
    screen->controlRow()->micButton()->click();
    EXPECT_FALSE(screen->micOn());
    EXPECT_FALSE(screen->controlRow()->micOn());

    // Ending shows the summary; closing it goes back to ready and idle.
    screen->controlRow()->endButton()->click();
    // The summary names the peer by handle. Closing it must put both the view and the service back
    // to ready and idle.
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::ended; }));
    EXPECT_TRUE(runUntil([&] { return visibleTexts(screen).contains(QStringLiteral("상대: @bob")); }));
    screen->summary()->closeButton()->click();
    EXPECT_EQ(screen->view(), MatchScreen::View::ready);
    EXPECT_EQ(phase(alice), MatchPhase::idle);
}

// Consent is given first so every tab opens on ready. Each case arranges one failure and presses
// start, then checks for either the verify dialog or a toast beginning with the expected text. The
// phase must be idle afterwards, and the portal goes back to chat so the next case opens its tab
// fresh.
TEST_F(OpenChatPortalTest, EntryErrorsBecomeTheirDialogOrSnackBar)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    struct Case {
        const char *what;
        OpenChatMode mode;
        std::function<void()> arrange;
        QString toast; // empty: the verify dialog
    };
    // The same 503 yields a video-specific text for video but the generic "매칭 시작 실패: " prefix for
    // voice, so the mode and not only the status decides the message.
    const std::vector<Case> cases{
        {"video without identity verification",
         OpenChatMode::video,
         [&] { service.state<FakeAccounts>().byId(QStringLiteral("alice"))->ageVerified18 = false; },
         {}},
        {"video unavailable", OpenChatMode::video,
         [&] { service.state<FakeMatch>().enterFailure = std::make_pair(503, QStringLiteral("busy")); },
         QStringLiteral("지금은 영상통화를 이용할 수 없습니다. 잠시 후 다시 시도해 주세요.")},
        {"voice unavailable is a plain failure", OpenChatMode::voice,
         [&] { service.state<FakeMatch>().enterFailure = std::make_pair(503, QStringLiteral("busy")); },
         QStringLiteral("매칭 시작 실패: ")},
        {"another refusal", OpenChatMode::voice,
         [&] { service.state<FakeMatch>().enterFailure = std::make_pair(403, QStringLiteral("region_blocked")); },
         QStringLiteral("매칭 시작 실패: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A toast left over from the last case is dismissed so startsWith cannot match a stale
        // message.
        if (VeltoToast *t = VeltoToast::current(portal(alice)))
            t->dismiss();
        // Both knobs are reset before arranging, so each case starts from an entry that would
        // pass, with only its own failure added.
        service.state<FakeMatch>().enterFailure.reset();
        service.state<FakeAccounts>().byId(QStringLiteral("alice"))->ageVerified18 = true;
        c.arrange();
        MatchScreen *screen = openMatch(alice, c.mode);
        ASSERT_EQ(screen->view(), MatchScreen::View::ready);
        screen->startButton()->click();
        if (c.toast.isEmpty()) {
            ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(screen) != nullptr; }));
            VeltoAlertDialog *dialog = VeltoAlertDialog::current(screen);
            EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("본인인증이 필요합니다"));
            dialog->actionButton()->click();
            spin(5);
            // The dialog's action pushes the verify page. The portal is then no longer current, so
            // it is opened again before the mode request below.
            EXPECT_EQ(alice.nav.currentPage()->location, QStringLiteral("/profile/verify"));
            ASSERT_TRUE(openPortal(alice));
        } else {
            ASSERT_TRUE(runUntil([&] { return toastText(screen).startsWith(c.toast); }));
            // For the generic prefix, the toast must be longer than the prefix, because the
            // error's own text is appended after ": ".
            if (c.toast.endsWith(QLatin1String(": "))) {
                EXPECT_GT(toastText(screen).size(), c.toast.size()); // the error's text follows
            }
        }
        EXPECT_EQ(phase(alice), MatchPhase::idle);
        // Only toast cases are still on the same match screen. In the dialog case the portal was
        // reopened and is in chat mode.
        if (!c.toast.isEmpty()) {
            EXPECT_EQ(matchScreen(alice)->view(), MatchScreen::View::ready);
        }
        openChatModeRequestProvider(*alice.container).set(OpenChatMode::chat);
        runUntil([&] { return portal(alice)->fadeMs() == 0; });
    }
}

// Each case gets a fresh connected voice match: it reports or blocks through the sheet, with the
// server call optionally failed. It then expects the exact success or failure toast and checks the
// phase afterwards.
TEST_F(OpenChatPortalTest, AReportOrBlockIsConfirmedOnlyWhenTheServiceRecordedIt)
{
    consent(alice);
    setUpClient(bob, QStringLiteral("bob"));
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    // Bob enters through his match service directly, without a screen. ASSERTs inside this lambda
    // return only from the lambda, which is why the test checks HasFatalFailure after calling it.
    auto connect = [&] {
        screen->startButton()->click();
        ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
        runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("voice")));
        ASSERT_TRUE(runUntil([&] {
            return alice.engine->lastPc() && bob.engine->lastPc() &&
                   alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
        }));
        for (PortalClient *c : {&alice, &bob})
            c->engine->lastPc()->setState(PeerConnectionState::Connected);
        ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::connected; }));
    };
    // The report sheet is looked up among the window's children, since it opens over the screen
    // rather than inside it.
    auto sheet = [&] {
        screen->controlRow()->reportButton()->click();
        spin(5);
        return screen->window()->findChild<ReportSheet *>();
    };
    struct Case {
        const char *what;
        bool block;
        bool fail;
        QString toast;
    };
    const std::vector<Case> cases{
        {"report recorded", false, false, MatchScreen::reportedText()},
        {"report refused", false, true, MatchScreen::reportFailedText()},
        {"block recorded", true, false, MatchScreen::blockedText()},
        {"block refused", true, true, MatchScreen::blockFailedText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Both start out of the pool; the dropped peer may go back into it a moment
        // after the match ended, so leave until the service's pool stays empty.
        for (int attempt = 0; attempt < 5; ++attempt) {
            for (PortalClient *cl : {&alice, &bob}) {
                // Leaving and then resetting both clients puts them out of the pool and back to
                // idle. Up to five rounds of 50 spins are tried, and the ASSERT below fails the
                // test if the pool still holds someone.
                runTask(matchServiceProvider(*cl->container)->leave());
                matchServiceProvider(*cl->container)->resetToIdle();
            }
            spin(50);
            if (service.state<FakeMatch>().pool.isEmpty())
                break;
        }
        ASSERT_TRUE(service.state<FakeMatch>().pool.isEmpty());
        ASSERT_EQ(screen->view(), MatchScreen::View::ready);
        connect();
        if (HasFatalFailure())
            return;
        // failNext makes only the next POST to that path answer 500, so the case after it starts
        // with the service recording again.
        if (c.fail)
            service.failNext("POST", c.block ? QStringLiteral("/v1/match/block") : QStringLiteral("/v1/match/report"),
                             500, QByteArray("{}"));
        ReportSheet *report = sheet();
        ASSERT_TRUE(report);
        if (c.block) {
            report->blockButton()->click();
        } else {
            // A reason is picked before submitting, since a report is sent with the first reason.
            report->reasonButton(0)->click();
            report->reportButton()->click();
        }
        // Exact equality: the success text must not show when the service refused, nor the failure
        // text when it recorded.
        ASSERT_TRUE(runUntil([&] { return toastText(screen) == c.toast; }));
        if (VeltoToast *t = VeltoToast::current(screen))
            t->dismiss();
        // A report moves on from the peer either way; a block goes back to idle.
        if (c.block) {
            EXPECT_EQ(phase(alice), MatchPhase::idle);
        } else {
            EXPECT_NE(phase(alice), MatchPhase::idle);
        }
    }
}

// For 0, 1 and 2 cameras the chooser must be visible only from two. Camera 1 has an empty label,
// so with two cameras the chooser shows "Camera 0" and the service's fallback "카메라 cam-1", built
// from the device id.
TEST_F(OpenChatPortalTest, TheCameraChooserShowsFromTwoCamerasAndDeviceErrorsOpenOnlyWhileShown)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    for (int cameras : {0, 1, 2}) {
        SCOPED_TRACE(cameras);
        // The scripted device list is rebuilt for each count before the video tab is opened.
        alice.engine->devices.clear();
        for (int i = 0; i < cameras; ++i)
            alice.engine->devices << MediaDeviceInfo{QStringLiteral("cam-%1").arg(i),
                                                     i == 1 ? QString() : QStringLiteral("Camera %1").arg(i),
                                                     MediaDeviceKind::VideoInput};
        MatchScreen *screen = openMatch(alice, OpenChatMode::video);
        // Device enumeration is asynchronous, so the wait is until the service lists exactly this
        // many cameras.
        ASSERT_TRUE(
            runUntil([&] { return matchServiceProvider(*alice.container)->videoDevices().value().size() == cameras; }));
        spin(5);
        EXPECT_EQ(screen->cameraChooser()->isVisible(), cameras >= 2);
        if (cameras == 2) {
            EXPECT_EQ(screen->cameraChooser()->itemText(0), QStringLiteral("Camera 0"));
            EXPECT_EQ(screen->cameraChooser()->itemText(1), QStringLiteral("카메라 cam-1")); // the service's label
            // Emitting activated stands in for a user pick; it must select the device with id
            // cam-1.
            screen->cameraChooser()->activated(1);
            EXPECT_EQ(matchServiceProvider(*alice.container)->selectedDeviceId(), QStringLiteral("cam-1"));
        }
        // Going back to chat after each count means the next iteration builds a new video screen
        // that enumerates again.
        openChatModeRequestProvider(*alice.container).set(OpenChatMode::chat);
        runUntil([&] { return portal(alice)->fadeMs() == 0; });
    }

    // A camera that cannot be opened when a match is found opens the device dialog
    // over the video screen, in the words of its kind.
    setUpClient(bob, QStringLiteral("bob"));
    // After the loop the portal is in chat, so this opens a new video screen. The media failure is
    // set before start, so alice waits, bob's video entry forms the match, and opening her camera
    // then fails.
    MatchScreen *screen = openMatch(alice, OpenChatMode::video);
    alice.engine->mediaFailure = QStringLiteral("NotFoundError");
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("video")));
    QDialog *dialog = nullptr;
    // The dialog is found by object name among the screen's children, so it must be parented to
    // the video screen.
    ASSERT_TRUE(runUntil([&] { return (dialog = screen->findChild<QDialog *>(QStringLiteral("mediaErrorDialog"))); }));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("mediaErrorText"))->text(),
              QStringLiteral("카메라 또는 마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요."));
    // The same error kind worded for voice names only the microphone; the static text is checked
    // without a second match.
    EXPECT_EQ(MatchScreen::deviceErrorText(MatchKind::voice, MediaErrorKind::deviceNotFound),
              QStringLiteral("마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요."));
}

// The waiting side's device cannot open its camera or microphone when the match is
// found: the tab it waits on says so however the tabs were visited before (each tab
// that went away took only its own hooks with it).
class MatchDeviceFailureAfterVisits : public OpenChatPortalTest,
                                      public ::testing::WithParamInterface<std::vector<OpenChatMode>> {};

// Each order visits the tabs in turn. Chat is reached through a mode request, the match tabs
// through openMatch, and screen keeps the last match tab visited. Bob then enters the same mode
// while alice's media fails, and the dialog's wording must match that tab's kind, with alice back
// to idle.
TEST_P(MatchDeviceFailureAfterVisits, TheWaitingSideIsToldInTheWordsOfItsTab)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = nullptr;
    for (OpenChatMode mode : GetParam()) {
        if (mode == OpenChatMode::chat) {
            openChatModeRequestProvider(*alice.container).set(OpenChatMode::chat);
            runUntil([&] { return portal(alice)->fadeMs() == 0; });
        } else {
            screen = openMatch(alice, mode);
        }
        spin(5); // the tab that faded out is gone
    }
    ASSERT_NE(screen, nullptr);
    // The kind decides both bob's entry mode, so the two are paired, and which of the two texts
    // the dialog must show.
    const bool video = screen->kind() == MatchKind::video;
    const QString mode = video ? QStringLiteral("video") : QStringLiteral("voice");
    setUpClient(bob, QStringLiteral("bob"));
    alice.engine->mediaFailure = QStringLiteral("NotFoundError");
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    runTask(matchServiceProvider(*bob.container)->enter(mode));
    QDialog *dialog = nullptr;
    ASSERT_TRUE(runUntil([&] { return (dialog = screen->findChild<QDialog *>(QStringLiteral("mediaErrorDialog"))); }));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("mediaErrorText"))->text(),
              video ? QStringLiteral("카메라 또는 마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요.")
                    : QStringLiteral("마이크를 찾을 수 없습니다.\n장치가 연결되어 있는지 확인해 주세요."));
    EXPECT_EQ(phase(alice), MatchPhase::idle);
}

// The last match tab in these orders is voice, video, voice and voice. Each earlier tab has been
// faded out and disposed before bob's entry.
INSTANTIATE_TEST_SUITE_P(
    TabOrders, MatchDeviceFailureAfterVisits,
    ::testing::Values(std::vector<OpenChatMode>{OpenChatMode::video, OpenChatMode::voice},
                      std::vector<OpenChatMode>{OpenChatMode::voice, OpenChatMode::video},
                      std::vector<OpenChatMode>{OpenChatMode::video, OpenChatMode::chat, OpenChatMode::voice},
                      std::vector<OpenChatMode>{OpenChatMode::voice, OpenChatMode::video, OpenChatMode::voice}));

// Both chips start at "전체", and the language chip opens the same sheet that holds the region,
// language and interest groups. The test chooses JP, en and five interests, lets one save fail,
// saves again, and checks the PUT body and the chip texts.
TEST_F(OpenChatPortalTest, TheFilterSheetOpensFromTheReadyViewAndSendsWhatWasChosenInOrder)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    EXPECT_EQ(screen->regionChip()->text(), QStringLiteral("지역: 전체 ▼"));
    EXPECT_EQ(screen->languageChip()->text(), QStringLiteral("언어: 전체 ▼"));
    screen->languageChip()->click();
    spin(5);
    auto *sheet = screen->window()->findChild<MatchFilterSheet *>();
    ASSERT_TRUE(sheet);
    using G = MatchFilterSheet::Group;
    // The chip with an empty key is the "전체" choice and is checked when no region is set.
    EXPECT_TRUE(sheet->chip(G::region, QString())->isChecked()); // "전체" stands for none
    sheet->chip(G::region, QStringLiteral("JP"))->click();
    sheet->chip(G::language, QStringLiteral("en"))->click();
    // Five interests at most, kept in the order chosen; removing one frees a place.
    for (const char *key : {"여행", "연애", "음악", "게임", "자연", "공부"})
        sheet->chip(G::interest, QString::fromUtf8(key))->click();
    // The sixth pick is refused while five are chosen. Worked through: 여행, 연애, 음악, 게임 and 자연 fill
    // the five places, 공부 stays unchecked, unchecking 음악 frees a place, and 공부 then goes to the
    // end.
    EXPECT_FALSE(sheet->chip(G::interest, QStringLiteral("공부"))->isChecked());
    sheet->chip(G::interest, QStringLiteral("음악"))->click();
    sheet->chip(G::interest, QStringLiteral("공부"))->click();
    EXPECT_EQ(sheet->chosenInterests(),
              (QStringList{QStringLiteral("여행"), QStringLiteral("연애"), QStringLiteral("게임"),
                           QStringLiteral("자연"), QStringLiteral("공부")}));
    alice.host->picture("match_filter_sheet.png");

    // A refused save keeps the sheet open with its button usable again.
    service.failNext("PUT", QStringLiteral("/v1/match/filters"), 500, QByteArray("{}"));
    sheet->applyButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheet->applyButton()->isBusy(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->applyButton()->isEnabled());

    // The sheet may be deleted on close, so a QPointer is checked rather than the raw pointer.
    QPointer<MatchFilterSheet> open(sheet);
    sheet->applyButton()->click();
    ASSERT_TRUE(runUntil([&] { return open.isNull() || !open->isVisible(); }));
    // The last PUT is the successful one. Gender was never chosen, so it must be absent, and the
    // adult flag keeps its false default.
    const QList<FakeRequest> puts = service.requestsTo("PUT", QStringLiteral("/v1/match/filters"));
    ASSERT_FALSE(puts.isEmpty());
    const Json body = Json::parse(puts.back().body.toStdString());
    EXPECT_EQ(body.value("region", std::string()), "JP");
    EXPECT_EQ(body.value("language", std::string()), "en");
    EXPECT_FALSE(body.contains("gender"));
    EXPECT_EQ(body["interests"], Json::parse(R"(["여행","연애","게임","자연","공부"])"));
    EXPECT_EQ(body["allow_adult_content"], false);
    // After the save the ready view's chips show the saved codes.
    EXPECT_EQ(screen->regionChip()->text(), QStringLiteral("지역: JP ▼"));
    EXPECT_EQ(screen->languageChip()->text(), QStringLiteral("언어: en ▼"));
}

// Under English, interests keep their Korean keys while chips show English labels. There are
// sixteen choices, an unknown key falls back to "Other", or to "기타" when the second argument is
// true, and a click records the Korean key. Korean is reinstalled at the end because the
// localization is global.
TEST_F(OpenChatPortalTest, InEnglishTheInterestChipsShowEnglishLabelsOfTheKoreanKeys)
{
    AppLocalizations::install(QStringLiteral("en"));
    // The sheet is built on its own from the filters provider, with no portal or match screen
    // involved.
    MatchFilterSheet sheet(matchFiltersProvider(*alice.container));
    const QList<MatchFilterSheet::Choice> &all = MatchFilterSheet::interests();
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(sheet.chip(MatchFilterSheet::Group::interest, QStringLiteral("연애"))->text(), QStringLiteral("Romance"));
    EXPECT_EQ(sheet.chip(MatchFilterSheet::Group::interest, QStringLiteral("기타"))->text(), QStringLiteral("Other"));
    EXPECT_EQ(MatchFilterSheet::interestLabel(QStringLiteral("없는 키"), false), QStringLiteral("Other"));
    EXPECT_EQ(MatchFilterSheet::interestLabel(QStringLiteral("없는 키"), true), QStringLiteral("기타"));
    sheet.chip(MatchFilterSheet::Group::interest, QStringLiteral("음식"))->click();
    EXPECT_EQ(sheet.edited().interests, QStringList{QStringLiteral("음식")});
    AppLocalizations::install(QStringLiteral("ko"));
}

TEST_F(OpenChatPortalTest, AnAdultCheckRefusalOpensItsSheetAndBrowsingMovesToTheChatMode)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::video);
    // A 403 with presence_check_failed must open the presence sheet, not a toast. Its first
    // secondary button moves the portal to chat and leaves the phase idle.
    service.state<FakeMatch>().enterFailure = std::make_pair(403, QStringLiteral("presence_check_failed"));
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen) != nullptr; }));
    auto *sheet = qobject_cast<PresenceSheet *>(VeltoBottomSheet::current(screen)->content());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), QStringLiteral("지금은 연결할 수 없어요")); // not yet the repeated-failure sheet
    EXPECT_FALSE(sheet->body().contains(QStringLiteral("보호자")));
    EXPECT_TRUE(toastText(screen).isEmpty());
    sheet->secondaryButtons().first()->click(); // "오픈채팅 둘러보기"
    ASSERT_TRUE(runUntil([&] { return portal(alice)->mode() == OpenChatMode::chat; }));
    EXPECT_EQ(phase(alice), MatchPhase::idle);
}

// With the reveal switch on before entry, the peer's avatar is clear from the first frame once
// connected. The swipe hint then follows the count of voice connected notifications.
TEST_F(OpenChatPortalTest, TheSwipeHintShowsForTheFirstThreeConnectedNotificationsOfEachKindAndTheAvatarObeysTheSwitch)
{
    consent(alice);
    setUpClient(bob, QStringLiteral("bob"));
    consent(bob);
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    ASSERT_TRUE(screen->revealSwitch());
    screen->revealSwitch()->click(); // "아바타 즉시 공개"
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("voice")));
    ASSERT_TRUE(runUntil([&] {
        return alice.engine->lastPc() &&
               alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
    }));
    // Only alice's connection is set connected; her connected view depends on her own peer
    // connection's state.
    alice.engine->lastPc()->setState(PeerConnectionState::Connected);
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::connected; }));
    ASSERT_TRUE(screen->peerAvatar());
    EXPECT_TRUE(screen->peerAvatar()->isClear()); // shown from the first frame
    EXPECT_FALSE(screen->trustMarker());          // voice has none

    // Every notification while connected counts, a redraw does not; the hint shows
    // while the count is at most 3.
    const auto count = [&] { return screen->connectedNotifications(MatchKind::voice); };
    // At least one notification came with reaching connected. A mic press alone adds none, but
    // each emitted change adds one. With a base of 1 the hint shows at counts 2 and 3 and hides at
    // 4 and 5.
    const int base = count();
    EXPECT_GE(base, 1);
    EXPECT_EQ(screen->swipeHint()->hintVisible(), base <= 3);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        screen->controlRow()->micButton()->click();
        EXPECT_EQ(count(), base + k - 1);
        emit matchServiceProvider(*alice.container)->state().changed(); // as the service notifies
        EXPECT_EQ(count(), base + k);
        ASSERT_TRUE(screen->swipeHint());
        EXPECT_EQ(screen->swipeHint()->hintVisible(), count() <= 3);
    }
    EXPECT_EQ(screen->connectedNotifications(MatchKind::video), 0);
    // The own waveform greys with the microphone off.
    EXPECT_EQ(screen->ownWaveform()->isActive(), screen->micOn());
    // The effects button opens a bottom sheet whose content is the effect tray.
    screen->controlRow()->effectsButton()->click();
    ASSERT_TRUE(VeltoBottomSheet::current(screen));
    EXPECT_TRUE(qobject_cast<EffectTray *>(VeltoBottomSheet::current(screen)->content()));
}

// Filters chosen in the sheet must travel in alice's entry body. The test then checks the next
// entry after only the adult flag changes, and the entry the service makes after a skip.
TEST_F(OpenChatPortalTest, EveryEntryCarriesTheFiltersOfTheSheetAndTheAdultSwitch)
{
    consent(alice);
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    screen->regionChip()->click();
    spin(5);
    auto *sheet = screen->window()->findChild<MatchFilterSheet *>();
    ASSERT_TRUE(sheet);
    using G = MatchFilterSheet::Group;
    sheet->chip(G::region, QStringLiteral("JP"))->click();
    sheet->chip(G::language, QStringLiteral("ja"))->click();
    sheet->chip(G::gender, QStringLiteral("F"))->click();
    sheet->chip(G::interest, QStringLiteral("음악"))->click();
    sheet->chip(G::interest, QStringLiteral("여행"))->click();
    QPointer<MatchFilterSheet> open(sheet);
    sheet->applyButton()->click();
    ASSERT_TRUE(runUntil([&] { return open.isNull() || !open->isVisible(); }));
    EXPECT_EQ(screen->regionChip()->text(), QStringLiteral("지역: JP ▼"));

    // Bob's entries hit the same endpoint, so requests are kept only when their bearer token is
    // alice's.
    const QString token = spaceSessionServiceProvider(*alice.container)->lifeSession()->accessToken;
    const auto entries = [&] {
        QList<Json> out;
        for (const FakeRequest &r : service.requestsTo("POST", QStringLiteral("/v1/match/enter")))
            if (r.bearer() == token)
                out << Json::parse(r.body.toStdString());
        return out;
    };
    // Empty Json when alice has no entries yet, so the field comparisons fail instead of indexing
    // an empty list.
    const auto lastEntry = [&] { return entries().isEmpty() ? Json() : entries().back(); };
    Json expected = Json::parse(R"({"region":"JP","language":"ja","gender":"F","interests":["음악","여행"],
                                    "allow_adult_content":false})");
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    EXPECT_EQ(lastEntry()["mode"], "voice");
    EXPECT_EQ(lastEntry()["filters"], expected);

    // The settings hub's adult switch changes the flag alone, and the next entry has it.
    screen->laterButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::ready; }));
    MatchFiltersNotifier &filters = matchFiltersProvider(*alice.container);
    // copyWith(true) is expected to change only the adult flag; every other filter in the next
    // entry must stay as chosen in the sheet.
    runTask(filters.update(filters.value().copyWith(true)));
    expected["allow_adult_content"] = true;
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    EXPECT_EQ(lastEntry()["filters"], expected);

    // So does the entry after a skip: it keeps what the user chose.
    setUpClient(bob, QStringLiteral("bob"));
    runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("voice")));
    // Bob's entry pairs with waiting alice; once a match id exists, skip must send exactly one
    // more entry, carrying the same filters.
    ASSERT_TRUE(runUntil([&] { return matchServiceProvider(*alice.container)->matchId().has_value(); }));
    const qsizetype before = entries().size();
    runTask(matchServiceProvider(*alice.container)->skip());
    ASSERT_EQ(entries().size(), before + 1);
    EXPECT_EQ(lastEntry()["filters"], expected);
}

// A connected voice match survives leaving the tab: returning shows the connected view. Entering
// from the video tab ends the voice match first: one skip with the old match id, an "ended" signal
// relayed, and both sides' connections closed.
TEST_F(OpenChatPortalTest, ALiveMatchShowsOnReturnAndEnteringAgainEndsItFirst)
{
    consent(alice);
    setUpClient(bob, QStringLiteral("bob"));
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("voice")));
    ASSERT_TRUE(runUntil([&] {
        return alice.engine->lastPc() && bob.engine->lastPc() &&
               alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
    }));
    for (PortalClient *c : {&alice, &bob})
        c->engine->lastPc()->setState(PeerConnectionState::Connected);
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::connected; }));
    // The id is kept to check the skip body, the relayed signal and the late "ended" below.
    const QString matchId = *matchServiceProvider(*alice.container)->matchId();

    // Away and back: the live match is what the tab shows, not the ready view.
    openChatModeRequestProvider(*alice.container).set(OpenChatMode::chat);
    runUntil([&] { return portal(alice)->fadeMs() == 0; });
    screen = openMatch(alice, OpenChatMode::voice);
    EXPECT_EQ(screen->view(), MatchScreen::View::connected);
    ASSERT_TRUE(screen->controlRow());

    // The video tab shows its ready view over the voice match; starting there ends the
    // voice match first: its media closes, the service and the peer hear of it.
    const std::shared_ptr<ScriptedPeerConnection> oldPc = alice.engine->lastPc();
    screen = openMatch(alice, OpenChatMode::video);
    ASSERT_EQ(screen->view(), MatchScreen::View::ready);
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    EXPECT_TRUE(oldPc->closed);
    EXPECT_FALSE(alice.engine->anythingOpen());
    const QList<FakeRequest> skips = service.requestsTo("POST", QStringLiteral("/v1/match/skip"));
    ASSERT_EQ(skips.size(), 1);
    EXPECT_EQ(Json::parse(skips[0].body.toStdString())["match_id"], matchId.toStdString());
    EXPECT_TRUE(runUntil([&] {
        for (const Json &relayed : service.state<FakeMatch>().relayed)
            if (relayed.value("match_id", std::string()) == matchId.toStdString() &&
                relayed.value("signal_type", std::string()) == "ended")
                return true;
        return false;
    }));
    ASSERT_TRUE(runUntil([&] { return bob.engine->lastPc()->closed; }));

    // A late "ended" of the old match leaves the new entry where it is.
    matchServiceProvider(*alice.container)
        ->onMatchEvent(Json{{"type", "match_signal"}, {"match_id", matchId.toStdString()}, {"signal_type", "ended"}});
    spin(10);
    EXPECT_EQ(phase(alice), MatchPhase::waiting);
    EXPECT_EQ(screen->view(), MatchScreen::View::emptyPool);
}

// Without the reveal switch the avatar starts with its reveal pending. Each mic press (first off,
// then on) must flip the screen, the control row, the own waveform and the service's mute
// together. The avatar and hint widgets stay the same objects, with the reveal still pending.
TEST_F(OpenChatPortalTest, TheMicrophoneTogglesInPlaceWithoutBlurringThePeerAgain)
{
    consent(alice);
    setUpClient(bob, QStringLiteral("bob"));
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    screen->startButton()->click();
    ASSERT_TRUE(runUntil([&] { return phase(alice) == MatchPhase::waiting; }));
    runTask(matchServiceProvider(*bob.container)->enter(QStringLiteral("voice")));
    ASSERT_TRUE(runUntil([&] {
        return alice.engine->lastPc() &&
               alice.engine->lastPc()->log.contains(QStringLiteral("setRemoteDescription:answer"));
    }));
    alice.engine->lastPc()->setState(PeerConnectionState::Connected);
    ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::connected; }));
    QPointer<AvatarBlurWidget> avatar = screen->peerAvatar();
    QPointer<SwipeHint> hint = screen->swipeHint();
    ASSERT_TRUE(avatar && hint);
    ASSERT_TRUE(avatar->revealPending());

    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        screen->controlRow()->micButton()->click();
        spin(5);
        EXPECT_EQ(screen->micOn(), on);
        EXPECT_EQ(screen->controlRow()->micOn(), on);
        EXPECT_EQ(screen->ownWaveform()->isActive(), on);
        // isMuted is the inverse of the mic flag after each press.
        EXPECT_EQ(matchServiceProvider(*alice.container)->isMuted(), !on);
        // The same avatar, still on its first thirty seconds; the same hint.
        EXPECT_EQ(screen->peerAvatar(), avatar.data());
        ASSERT_TRUE(avatar);
        EXPECT_TRUE(avatar->revealPending());
        EXPECT_EQ(screen->swipeHint(), hint.data());
    }
}

// Alice has not consented, so the voice tab opens on the gate. The gate is passed by keys alone,
// then Tab must reach each ready control, and an accessibility press of the start button must
// enter the pool.
TEST_F(OpenChatPortalTest, AKeyboardPassesTheGateAndTabReachesEveryReadyControlWhoseActionStartsTheMatch)
{
    ASSERT_TRUE(openPortal(alice));
    MatchScreen *screen = openMatch(alice, OpenChatMode::voice);
    ASSERT_TRUE(screen && screen->consentGate());
    QWidget *window = screen->window();
    // Key events go to the focus widget only in the active window, so the screen's window is made
    // active first.
    QApplication::setActiveWindow(window);
    // The gate by keys alone: tick, Tab to "시작하기", Enter.
    screen->consentGate()->confirmBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(screen->consentGate()->confirmBox()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), screen->consentGate()->startButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(screen->view(), MatchScreen::View::ready);
    // After the gate, focus must sit on the start button.
    EXPECT_EQ(QApplication::focusWidget(), screen->startButton()); // where the gate's focus goes
    spin(5);                                                       // the view shows

    // From wherever the focus landed, Tab goes round the ready view's controls.
    const QList<QWidget *> wanted{screen->regionChip(), screen->languageChip(), screen->revealSwitch(),
                                  screen->startButton()};
    QSet<QWidget *> reached;
    // At most forty Tabs are sent, stopping once all four controls have had focus. When nothing
    // has focus, the Tab goes to the window so focus can land somewhere.
    for (int i = 0; i < 40 && reached.size() < wanted.size(); ++i) {
        if (QWidget *focus = QApplication::focusWidget()) {
            if (wanted.contains(focus))
                reached.insert(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        } else {
            QTest::keyClick(window, Qt::Key_Tab);
        }
    }
    for (QWidget *w : wanted)
        EXPECT_TRUE(reached.contains(w)) << w->accessibleName().toStdString();

    // A screen reader's press of "매칭 시작" enters the pool as a click does.
    QAccessibleInterface *start = QAccessible::queryAccessibleInterface(screen->startButton());
    ASSERT_TRUE(start && start->actionInterface());
    EXPECT_EQ(start->text(QAccessible::Name), QStringLiteral("매칭 시작"));
    start->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(runUntil([&] { return service.requestsTo("POST", QStringLiteral("/v1/match/enter")).size() == 1; }));
    EXPECT_NE(phase(alice), MatchPhase::idle);
}
