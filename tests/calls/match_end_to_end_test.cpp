// Two clients meet through the fake pool with real media (the test cameras and
// microphones, the real native library): Alice through the open-chat portal's video
// screen, Bob through the service. They see and hear each other, "다음 >" sends both
// back to the pool to meet again, and on Alice's driven clock the presence recheck,
// with synthetic models that see a minor, pauses the match until the third verdict
// makes ending the pause show the repeated-failure sheet. Voice runs the same
// without video and without a recheck.
#include "calls/call_providers.h"
#include "calls/match_consent.h"
#include "calls/match_service.h"
#include "calls/ui/avatar_blur_widget.h"
#include "calls/ui/in_call_control_row.h"
#include "calls/ui/match_ended_summary.h"
#include "calls/ui/match_screen.h"
#include "calls/ui/match_trust_panel.h"
#include "calls/ui/open_chat_portal_screen.h"
#include "calls/ui/presence_pause_overlay.h"
#include "calls/ui/presence_sheets.h"
#include "calls/ui/report_sheet.h"
#include "calls/ui/swipe_hint.h"
#include "core/identity_keypair.h"
#include "crypto/crypto_providers.h"
#include "foundation/codec.h"
#include "foundation/preference_store.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"

#include "call_test_support.h"
#include "fake_match.h"
#include "gst_test_media.h"
#include "image_colours.h"
#include "page_host.h"
#include "synthetic_presence.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QString testDeviceId(const QString &label)
{
    for (const MediaDeviceInfo &d : testDeviceMonitor()->devices())
        if (d.label == label)
            return d.deviceId;
    return {};
}

struct Matcher {
    QString name;
    std::unique_ptr<AppContainer> c;
    std::unique_ptr<NavigatorModel> nav;
    std::unique_ptr<PageHost> host;
    std::shared_ptr<SyntheticLoader> models = std::make_shared<SyntheticLoader>();

    std::shared_ptr<MatchService> match() const { return matchServiceProvider(*c); }
    MatchPhase phase() const { return match()->current().phase; }
};

class MatchEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMediaDevices::install();
        TestMediaDevices::unplugAll();
        TestMediaDevices::plugCamera(QStringLiteral("alice cam"), kAliceColour);
        TestMediaDevices::plugCamera(QStringLiteral("bob cam"), kBobColour);
        TestMediaDevices::plugMicrophone(QStringLiteral("alice mic"), 440);
        TestMediaDevices::plugMicrophone(QStringLiteral("bob mic"), 880);
        runTask(testDeviceMonitor()->start());
        ASSERT_TRUE(runUntil([] {
            return TestMediaDevices::listedExactly({"alice cam", "bob cam", "alice mic", "bob mic"});
        }));
        ASSERT_TRUE(service.start());
        service.state<FakeMatch>().turnUrls.clear(); // loopback ICE only
        TestAudioOutputs::reset(QStringLiteral("alice"));
        TestAudioOutputs::reset(QStringLiteral("bob"));
    }
    void TearDown() override
    {
        for (Matcher *m : {&alice, &bob}) {
            if (!m->c)
                continue;
            m->host.reset();
            m->match()->dispose();
            runUntil([&] { return !activeAuthSessionProvider(*m->c).value().isLoading(); });
        }
        spin(50);
        for (Matcher *m : {&alice, &bob}) {
            m->nav.reset();
            m->c.reset();
        }
        spin(50);
        EXPECT_EQ(liveMediaPipelines(), 0);
        TestMediaDevices::unplugAll();
    }

    void open(Matcher &m, const QString &name, bool withScreens)
    {
        m.name = name;
        TestContainerParts parts;
        if (withScreens)
            parts.clock = clock;
        m.c = signedInContainer(service, name, parts);
        FakeAccount *account = service.state<FakeAccounts>().byId(name);
        account->ageVerified18 = true;
        auto settings = std::make_shared<MediaSettings>();
        settings->audioOutput = TestAudioOutputs::description(name);
        settings->localAddresses = {QStringLiteral("127.0.0.1")};
        settings->preferredAudioInput = testDeviceId(name + QStringLiteral(" mic"));
        m.c->override(mediaSettingsProviderKey, settings);
        // Models made up in code: every face they see is a child's.
        auto models = std::make_shared<PresenceModels>();
        std::shared_ptr<SyntheticLoader> loader = m.models;
        loader->fallback = SyntheticFace{.ageBin = 1};
        models->load = [loader] { return PresenceFramePipeline::tryLoad(*loader, QStringLiteral("/models")); };
        m.c->override(presenceModelsProviderKey, models);
        // The identity key the service checks the verdicts' signatures against.
        const auto keypair = ffiKeypairServiceProvider(*m.c);
        runTask(keypair->generateKeypair());
        account->identityKey = base64UrlNoPad(keypair->publicKeyBytes());
        ASSERT_TRUE(connectWebsocket(*m.c, service, name));
        m.match()->setSelectedDeviceId(testDeviceId(name + QStringLiteral(" cam")));
        if (withScreens) {
            saveConsent(*preferenceStoreProvider(*m.c), true);
            saveConsent(*preferenceStoreProvider(*m.c), false);
            m.nav = std::make_unique<NavigatorModel>();
            m.host = std::make_unique<PageHost>(*m.c, *m.nav);
            m.nav->start(QStringLiteral("/openchat"));
            spin(10);
        }
    }
    OpenChatPortalScreen *portal() const { return qobject_cast<OpenChatPortalScreen *>(alice.host->current()); }
    MatchScreen *aliceScreen(OpenChatMode mode)
    {
        if (portal()->mode() != mode) {
            openChatModeRequestProvider(*alice.c).set(mode);
            runUntil([&] { return portal()->fadeMs() == 0; });
        }
        return qobject_cast<MatchScreen *>(portal()->body());
    }
    bool bothConnected() const
    {
        return alice.phase() == MatchPhase::connected && bob.phase() == MatchPhase::connected;
    }
    // Alice waits in the pool through her screen; Bob's entry pairs them.
    void meet(MatchScreen *screen, const QString &mode)
    {
        ASSERT_TRUE(screen && (screen->startButton() || screen->summary()));
        if (screen->startButton())
            screen->startButton()->click();
        else
            screen->summary()->restartButton()->click();
        ASSERT_TRUE(runUntil([&] { return alice.phase() == MatchPhase::waiting; }, 5000));
        runTask(bob.match()->enter(mode));
        ASSERT_TRUE(runUntil([&] { return bothConnected(); }, 20000));
    }
    void seeAndHearEachOther(bool video)
    {
        if (video) {
            // VP8 is lossy: the mean colour of each remote picture.
            ASSERT_TRUE(runUntil(
                [&] {
                    return nearColour(meanColour(alice.match()->remoteRenderer().frame()), kBobColour, 50) &&
                           nearColour(meanColour(bob.match()->remoteRenderer().frame()), kAliceColour, 50);
                },
                10000));
        }
        ASSERT_TRUE(runUntil(
            [] {
                return TestAudioOutputs::levelDb(QStringLiteral("alice")) > -45 &&
                       TestAudioOutputs::levelDb(QStringLiteral("bob")) > -45;
            },
            8000));
    }
    // One recheck on Alice's clock that her models answer with band C.
    void recheckPauses(MatchScreen *screen, int verdictsBefore)
    {
        advanceClock(*clock, MatchService::kPresenceRecheckMs);
        ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::paused; }, 10000));
        ASSERT_TRUE(screen->pauseOverlay());
        EXPECT_EQ(service.state<FakeMatch>().verdicts.size(), verdictsBefore + 1);
        EXPECT_TRUE(service.state<FakeMatch>().verdicts.back().signatureValid);
        EXPECT_EQ(service.state<FakeMatch>().verdicts.back().body.value("band", std::string()), "C");
        // The peer is told, the pool is left, and nothing of the match stays open.
        ASSERT_TRUE(runUntil([&] { return bob.phase() == MatchPhase::ended; }, 5000));
        ASSERT_TRUE(runUntil(
            [&] {
                return service.requestsTo("POST", QStringLiteral("/v1/match/leave")).size() > qsizetype(verdictsBefore);
            },
            5000));
        EXPECT_FALSE(alice.match()->holdsMedia());
        bob.match()->resetToIdle();
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Matcher alice;
    Matcher bob;
};

} // namespace

TEST_F(MatchEndToEndTest, VideoMatchesMeetAgainAfterNextAndARepeatedPresenceFailureShowsItsSheet)
{
    open(alice, QStringLiteral("alice"), true);
    open(bob, QStringLiteral("bob"), false);
    MatchScreen *screen = aliceScreen(OpenChatMode::video);
    ASSERT_TRUE(screen);
    alice.host->picture("match_video_ready.png");
    meet(screen, QStringLiteral("video"));
    EXPECT_EQ(screen->view(), MatchScreen::View::connected);
    seeAndHearEachOther(true);
    alice.host->picture("match_video_connected.png");
    ASSERT_TRUE(screen->swipeHint());
    EXPECT_TRUE(screen->swipeHint()->hintVisible());
    // The trust marker's panel hands over to the report sheet.
    ASSERT_TRUE(screen->trustMarker());
    screen->trustMarker()->click();
    ASSERT_TRUE(VeltoBottomSheet::current(screen));
    auto *trust = qobject_cast<MatchTrustPanel *>(VeltoBottomSheet::current(screen)->content());
    ASSERT_TRUE(trust);
    trust->reportLink()->click();
    ASSERT_TRUE(VeltoBottomSheet::current(screen));
    EXPECT_TRUE(qobject_cast<ReportSheet *>(VeltoBottomSheet::current(screen)->content()));
    VeltoBottomSheet::current(screen)->dismiss();

    // "다음 >" sends both back to the pool, and they meet again.
    const QString first = *alice.match()->current().matchId;
    screen->controlRow()->nextButton()->click();
    ASSERT_TRUE(runUntil([&] { return bothConnected() && alice.match()->current().matchId != first; }, 20000));
    EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/v1/match/skip")).size(), 1);
    seeAndHearEachOther(true);

    // Three rechecks in band C; ending the third pause shows the repeated-failure sheet.
    service.state<FakeMatch>().verdictBand = QStringLiteral("C");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            meet(screen, QStringLiteral("video"));
        recheckPauses(screen, round);
        EXPECT_EQ(alice.match()->presenceDenyCount(), round + 1);
        if (round == 0) {
            runUntil([&] { return screen->pauseOverlay()->opacity() == 1.0; });
            alice.host->picture("match_pause_overlay.png");
        }
        screen->pauseOverlay()->endButton()->click();
        ASSERT_TRUE(runUntil([&] { return screen->view() == MatchScreen::View::ended; }));
        if (round == 0)
            alice.host->picture("match_ended_summary.png");
        VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen);
        EXPECT_EQ(sheet != nullptr, round == 2);
        if (sheet) {
            EXPECT_EQ(sheet->accessibleName(), presenceSheetName());
            auto *content = qobject_cast<PresenceSheet *>(sheet->content());
            ASSERT_TRUE(content);
            EXPECT_TRUE(content->body().endsWith(QStringLiteral("계속 이용할 수 있어요.")));
            sheet->dismiss();
        }
    }
    // The models were loaded once, for the first check.
    EXPECT_EQ(alice.models->loads.load(), 3);

    // After three such verdicts a refusal for a failed check is the repeated-failure sheet too.
    service.state<FakeMatch>().enterFailure = std::make_pair(403, QStringLiteral("presence_check_failed"));
    ASSERT_TRUE(screen->summary());
    screen->summary()->restartButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(screen) != nullptr; }));
    auto *denied = qobject_cast<PresenceSheet *>(VeltoBottomSheet::current(screen)->content());
    ASSERT_TRUE(denied);
    EXPECT_TRUE(denied->body().contains(QStringLiteral("보호자 동의를 등록하면")));
}

TEST_F(MatchEndToEndTest, VoiceMatchesHearEachOtherWithoutARecheck)
{
    open(alice, QStringLiteral("alice"), true);
    open(bob, QStringLiteral("bob"), false);
    MatchScreen *screen = aliceScreen(OpenChatMode::voice);
    ASSERT_TRUE(screen);
    meet(screen, QStringLiteral("voice"));
    seeAndHearEachOther(false);
    ASSERT_TRUE(screen->peerAvatar());
    EXPECT_TRUE(screen->peerAvatar()->captionShown());
    EXPECT_EQ(screen->peerAvatar()->height(), screen->peerAvatar()->sizeHint().height()) << "the caption has its line";
    alice.host->picture("match_voice_connected.png");
    EXPECT_TRUE(alice.match()->remoteRenderer().frame().isNull());
    EXPECT_FALSE(alice.match()->recheckRunning());
    advanceClock(*clock, MatchService::kPresenceRecheckMs);
    spin(50);
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("/v1/match/age-verdict/nonce")).size(), 0);
    screen->controlRow()->nextButton()->click();
    ASSERT_TRUE(runUntil([&] { return bothConnected(); }, 20000));
    seeAndHearEachOther(false);
}
