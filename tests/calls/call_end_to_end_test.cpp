// Two clients call each other through the fake service, offscreen, with real media:
// Alice opens the call location, Bob's listener opens the incoming screen and he
// accepts; both see and hear each other; mute, hang-up, decline, no answer, a refused
// camera, a camera plugged mid-call, hang-ups during negotiation, and fifty calls that
// leave no thread or descriptor behind.
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "foundation/codec.h"
#include "foundation/task_helper.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"

#include "call_test_support.h"
#include "gst_test_media.h"
#include "image_colours.h"
#include "page_host.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// How many entries a directory of /proc/self holds (threads in "task", descriptors in "fd").
int procEntries(const char *dir)
{
    return int(QDir(QString::fromLatin1(dir)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

QString deviceIdOf(const QString &label)
{
    for (const MediaDeviceInfo &d : testDeviceMonitor()->devices())
        if (d.label == label)
            return d.deviceId;
    return {};
}

// One client: its container on the fake service, its navigator and its screens.
struct Client {
    QString name;
    std::unique_ptr<AppContainer> c;
    std::unique_ptr<NavigatorModel> nav;
    std::unique_ptr<PageHost> host;

    std::shared_ptr<CallService> calls() const { return callServiceProvider(*c); }
    CallScreen *screen() const { return host->callScreen(); }
    CallPhase phase() const { return calls()->current().phase; }
    QAbstractButton *button(const char *name) const
    {
        return screen() ? screen()->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
    }
    void click(const char *name) const
    {
        QAbstractButton *b = button(name);
        ASSERT_TRUE(b && b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
};

class CallEndToEndTest : public ::testing::Test {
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
        addCallConversation(service, QStringLiteral("chat-ab"), {QStringLiteral("alice"), QStringLiteral("bob")});
        TestAudioOutputs::reset(QStringLiteral("alice"));
        TestAudioOutputs::reset(QStringLiteral("bob"));
    }
    void TearDown() override
    {
        for (Client *client : {&alice, &bob}) {
            if (!client->c)
                continue;
            client->calls()->hangUp();
            runUntil([&] {
                return !sessionProvider(*client->c).value().isLoading() &&
                       !activeAuthSessionProvider(*client->c).value().isLoading();
            });
        }
        spin(50);
        for (Client *client : {&alice, &bob}) {
            client->host.reset();
            client->nav.reset();
            client->c.reset();
        }
        spin(50);
        EXPECT_EQ(liveMediaPipelines(), 0);
        TestMediaDevices::unplugAll();
    }

    void open(Client &client, const QString &name, std::shared_ptr<Clock> clock = {})
    {
        client.name = name;
        TestContainerParts parts;
        parts.clock = clock;
        parts.reporter = std::make_shared<RecordingReporter>();
        client.c = signedInContainer(service, name, parts);
        auto settings = std::make_shared<MediaSettings>();
        settings->audioOutput = TestAudioOutputs::description(name);
        settings->localAddresses = {QStringLiteral("127.0.0.1")};
        settings->preferredAudioInput = deviceIdOf(name + QStringLiteral(" mic"));
        client.c->override(mediaSettingsProviderKey, settings);
        trustFakeKtLog(*client.c, service);
        ASSERT_TRUE(connectWebsocket(*client.c, service, name));
        client.calls()->setSelectedDeviceId(deviceIdOf(name + QStringLiteral(" cam")));
        client.nav = std::make_unique<NavigatorModel>();
        client.host = std::make_unique<PageHost>(*client.c, *client.nav);
        client.nav->start(QStringLiteral("/messages"));
        spin(10); // the listener starts listening after its first frame
    }

    // Alice calls Bob; Bob's screen rings.
    void aliceCalls(const QString &type = QStringLiteral("video"), const QString &ik = {})
    {
        QString location = QStringLiteral("/call/chat-ab?type=") + type;
        if (!ik.isEmpty())
            location += QStringLiteral("&ik=") + QString::fromLatin1(QUrl::toPercentEncoding(ik));
        alice.nav->push(location);
        ASSERT_TRUE(alice.screen());
        ASSERT_TRUE(runUntil([&] { return bob.screen() && bob.phase() == CallPhase::incomingRinging; }, 10000));
        EXPECT_TRUE(bob.screen()->args().incoming);
    }

    void bothClosed()
    {
        ASSERT_TRUE(runUntil([&] { return !alice.screen() && !bob.screen(); }, 10000));
        EXPECT_EQ(alice.nav->currentLocation(), QStringLiteral("/messages"));
        EXPECT_EQ(bob.nav->currentLocation(), QStringLiteral("/messages"));
        ASSERT_TRUE(runUntil([] { return liveMediaPipelines() == 0; }, 5000)) << liveMediaPipelines();
    }

    FakeService service;
    Client alice;
    Client bob;
};

} // namespace

TEST_F(CallEndToEndTest, AVideoCallBothWaysThenMuteAndHangUp)
{
    // Bob's identity key is the log's only leaf; Alice's call expects to reach it.
    FakeKt &kt = service.state<FakeKt>();
    kt.syncRegisteredKeys = false;
    kt.appendIdentityKey(QCryptographicHash::hash("bob's identity key", QCryptographicHash::Sha256));
    const QString bobKey = base64UrlNoPad(QCryptographicHash::hash("bob's identity key", QCryptographicHash::Sha256));
    open(alice, QStringLiteral("alice"));
    open(bob, QStringLiteral("bob"));
    aliceCalls(QStringLiteral("video"), bobKey);
    EXPECT_EQ(alice.calls()->expectedPeerIk(), bobKey);
    bob.click("acceptButton");
    ASSERT_TRUE(
        runUntil([&] { return alice.phase() == CallPhase::connected && bob.phase() == CallPhase::connected; }, 15000));
    // The server vouches for the callee and the log's leaf holds the expected key.
    pushCallVerified(service, QStringLiteral("alice"),
                     Json{{"call_id", ss(*alice.calls()->current().callId)}, {"seal_status", "green"}, {"kt_seq", 0}});
    ASSERT_TRUE(runUntil([&] { return alice.calls()->current().seal == CallSealState::green; }, 5000));
    // Each remote view shows the other camera's colour (VP8 is lossy: the mean colour).
    ASSERT_TRUE(runUntil(
        [&] {
            return nearColour(meanColour(alice.screen()->remoteView()->renderer()->frame()), kBobColour, 50) &&
                   nearColour(meanColour(bob.screen()->remoteView()->renderer()->frame()), kAliceColour, 50);
        },
        10000));
    EXPECT_TRUE(alice.screen()->localView()->isMirrored());
    EXPECT_TRUE(nearColour(meanColour(alice.screen()->localView()->renderer()->frame()), kAliceColour, 50));
    // Each hears the other's tone.
    ASSERT_TRUE(runUntil(
        [] {
            return TestAudioOutputs::levelDb(QStringLiteral("alice")) > -45 &&
                   TestAudioOutputs::levelDb(QStringLiteral("bob")) > -45;
        },
        8000));
    // The relay named the sending device.
    EXPECT_EQ(service.state<FakeCalls>().relayedOfType(QStringLiteral("offer")).front()["caller_device_id"],
              "alice-device");

    // Alice mutes: Bob hears silence while her frames go on.
    alice.click("muteButton");
    ASSERT_TRUE(runUntil([&] { return alice.calls()->current().muted; }));
    EXPECT_EQ(alice.button("muteButton")->accessibleName(), QStringLiteral("마이크 켜기"));
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("bob")) < -70; }, 5000))
        << TestAudioOutputs::levelDb(QStringLiteral("bob"));
    const quint64 frames = bob.calls()->remoteRenderer().framesShown();
    ASSERT_TRUE(runUntil([&] { return bob.calls()->remoteRenderer().framesShown() > frames + 10; }, 5000));

    // A camera plugged during the call shows up in the picker.
    EXPECT_TRUE(alice.screen()->cameraPicker()->isVisible());
    TestMediaDevices::plugCamera(QStringLiteral("usb cam"), Qt::green);
    ASSERT_TRUE(runUntil([&] { return alice.screen()->cameraPicker()->menu()->actions().size() == 3; }, 5000));
    const QList<QAction *> items = alice.screen()->cameraPicker()->menu()->actions();
    EXPECT_TRUE(
        std::any_of(items.begin(), items.end(), [](QAction *a) { return a->text() == QLatin1String("usb cam"); }));
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](QAction *a) { return a->isChecked(); }), 1);

    alice.click("hangUpButton");
    bothClosed();
    EXPECT_EQ(alice.phase(), CallPhase::ended);
    EXPECT_EQ(bob.phase(), CallPhase::ended);
}

TEST_F(CallEndToEndTest, BobDeclines)
{
    open(alice, QStringLiteral("alice"));
    open(bob, QStringLiteral("bob"));
    aliceCalls(QStringLiteral("voice"));
    EXPECT_TRUE(bob.screen()->voiceLayout()->isVisible());
    EXPECT_EQ(bob.screen()->statusText(), QStringLiteral("수신 전화"));
    bob.click("declineButton");
    bothClosed();
    EXPECT_EQ(service.state<FakeCalls>().relayedOfType(QStringLiteral("rejected")).size(), 1);
}

TEST_F(CallEndToEndTest, NoAnswerForFortyFiveSecondsEndsBothSides)
{
    auto clock = std::make_shared<ManualClock>();
    open(alice, QStringLiteral("alice"), clock);
    open(bob, QStringLiteral("bob"));
    aliceCalls();
    EXPECT_EQ(alice.screen()->statusText(), QStringLiteral("호출 중…"));
    advanceClock(*clock, CallService::kRingTimeoutMs);
    bothClosed();
    EXPECT_EQ(service.state<FakeCalls>().relayedOfType(QStringLiteral("ended")).size(), 1);
}

TEST_F(CallEndToEndTest, ARefusedCameraShowsTheDeviceErrorAndOffersNothing)
{
    TestMediaDevices::unplug(QStringLiteral("alice cam"));
    TestMediaDevices::plugCamera(QStringLiteral("alice cam"), kAliceColour, TestDeviceFailure::PermissionDenied);
    spin(200); // the monitor hears of the removal and the new device
    ASSERT_TRUE(runUntil([] {
        return TestMediaDevices::listedExactly({"alice cam", "bob cam", "alice mic", "bob mic"});
    }));
    open(alice, QStringLiteral("alice"));
    alice.nav->push(QStringLiteral("/call/chat-ab?type=video"));
    ASSERT_TRUE(runUntil([&] { return alice.screen() && alice.screen()->mediaErrorDialog(); }, 5000));
    QDialog *dialog = alice.screen()->mediaErrorDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("장치 오류"));
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("mediaErrorText"))->text(),
              CallScreen::mediaErrorText(MediaErrorKind::permissionDenied));
    EXPECT_EQ(alice.phase(), CallPhase::ended);
    spin(100);
    EXPECT_TRUE(alice.screen()); // the screen waits for the dialog
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("mediaErrorConfirm")), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !alice.screen(); }));
    EXPECT_TRUE(sentSignals(service).isEmpty());
    EXPECT_TRUE(service.state<FakeCalls>().relayed.isEmpty());
}

TEST_F(CallEndToEndTest, TwentyHangUpsDuringNegotiationLeaveNothingBehind)
{
    open(alice, QStringLiteral("alice"));
    open(bob, QStringLiteral("bob"));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        alice.nav->push(QStringLiteral("/call/chat-ab?type=video"));
        // End at a different point of the set-up each time.
        const int stage = i % 4;
        if (stage >= 1)
            runUntil([&] { return !sentSignals(service, QStringLiteral("offer")).isEmpty(); }, 5000);
        if (stage >= 2)
            runUntil([&] { return bob.phase() == CallPhase::incomingRinging && bob.screen(); }, 5000);
        if (stage >= 3 && bob.button("acceptButton"))
            bob.click("acceptButton");
        spin(i * 7 % 60);
        if (alice.screen())
            alice.click("hangUpButton");
        else
            alice.calls()->hangUp();
        spin(100); // signals already on their way arrive
        ASSERT_TRUE(runUntil([&] { return !alice.screen() && !bob.screen(); }, 10000));
        ASSERT_TRUE(runUntil(
            [&] { return !alice.calls()->holdsMedia() && !bob.calls()->holdsMedia() && liveMediaPipelines() == 0; },
            5000))
            << liveMediaPipelines();
        service.clearWsReceived();
    }
}

TEST_F(CallEndToEndTest, FiftyCallsLeaveNoThreadOrDescriptorBehind)
{
    open(alice, QStringLiteral("alice"));
    open(bob, QStringLiteral("bob"));
    const auto a = alice.calls();
    const auto b = bob.calls();
    // One call, answered when `answer`, ended by Alice; both sides back to nothing.
    const auto call = [&](bool answer) {
        detach(a->placeCall(QStringLiteral("voice"), QStringLiteral("chat-ab")));
        ASSERT_TRUE(runUntil([&] { return b->current().phase == CallPhase::incomingRinging; }, 10000));
        if (answer) {
            detach(b->accept());
            ASSERT_TRUE(runUntil(
                [&] {
                    return a->current().phase == CallPhase::connected && b->current().phase == CallPhase::connected;
                },
                15000));
        }
        a->hangUp();
        ASSERT_TRUE(runUntil(
            [&] {
                return b->current().phase == CallPhase::ended && !a->holdsMedia() && !b->holdsMedia() &&
                       liveMediaPipelines() == 0 && !bob.screen();
            },
            10000));
    };
    // What the media layer starts once per process (GStreamer's and the DTLS library's
    // threads, the device monitor, the pools' first threads) is there before counting.
    call(true);
    spin(500);
    const int threads = procEntries("/proc/self/task");
    const int descriptors = procEntries("/proc/self/fd");
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        call(i % 10 == 0); // every tenth answered and connected
        if (HasFatalFailure())
            return;
    }
    // A leak is an ICE thread and several descriptors per connection: a hundred threads
    // and hundreds of descriptors here. Idle pool threads come and go on timers of their
    // own (Qt's pool keeps up to its maximum for 30 s, GLib's up to two unused ones for
    // 15 s), each with at most the wake-up descriptor of its event loop.
    const int threadSlack = QThreadPool::globalInstance()->maxThreadCount() + 2;
    const int descriptorSlack = threadSlack + 2;
    EXPECT_TRUE(runUntil(
        [&] {
            return procEntries("/proc/self/task") <= threads + threadSlack &&
                   procEntries("/proc/self/fd") <= descriptors + descriptorSlack;
        },
        10000))
        << "threads " << threads << " -> " << procEntries("/proc/self/task") << ", descriptors " << descriptors
        << " -> " << procEntries("/proc/self/fd");
}
