// Two real peer connections in one process, over ICE on 127.0.0.1 only: offer and
// answer as text, trickled candidates, video and audio both ways, muting, a peer
// that vanishes without a word, and candidates that name their address.
#include "platform/media/module_media_engine.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/video_renderer.h"

#include "gst_test_media.h"
#include "image_colours.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <mutex>

// GIO names a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

using namespace velto;
using namespace velto::test;

// A resolver that finds nothing and remembers every name it was asked for.
struct RecordingResolver {
    GResolver parent;
};
struct RecordingResolverClass {
    GResolverClass parent;
};
G_DEFINE_TYPE(RecordingResolver, recording_resolver, G_TYPE_RESOLVER)

namespace {

std::mutex g_askedMutex;
QStringList g_asked;

void remember(const gchar *name)
{
    std::lock_guard lock(g_askedMutex);
    g_asked << QString::fromUtf8(name);
}

QStringList namesAsked()
{
    std::lock_guard lock(g_askedMutex);
    return g_asked;
}

GList *lookUp(GResolver *, const gchar *name, GCancellable *, GError **error)
{
    remember(name);
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "not looked up in tests");
    return nullptr;
}

void lookUpAsync(GResolver *resolver, const gchar *name, GCancellable *cancellable, GAsyncReadyCallback done,
                 gpointer data)
{
    remember(name);
    GTask *task = g_task_new(resolver, cancellable, done, data);
    g_task_return_new_error(task, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "not looked up in tests");
    g_object_unref(task);
}

GList *lookUpFinish(GResolver *, GAsyncResult *result, GError **error)
{
    return static_cast<GList *>(g_task_propagate_pointer(G_TASK(result), error));
}

} // namespace

static void recording_resolver_class_init(RecordingResolverClass *klass)
{
    GResolverClass *resolver = G_RESOLVER_CLASS(klass);
    resolver->lookup_by_name = &lookUp;
    resolver->lookup_by_name_async = &lookUpAsync;
    resolver->lookup_by_name_finish = &lookUpFinish;
}

static void recording_resolver_init(RecordingResolver *) {}

namespace {

// One side of a call: its engine (with its own audio output), devices, connection and renderer.
struct Side {
    QString name;
    std::unique_ptr<ModuleMediaEngine> engine;
    std::shared_ptr<PeerConnection> pc;
    std::shared_ptr<MediaStream> stream;
    VideoRenderer remote;
    QList<IceCandidate> sent;
    Side *peer = nullptr;
    bool peerReady = false;      // the peer has this side's description
    QList<IceCandidate> backlog; // for the peer, until then

    Side(const QString &n, MediaSettings settings) : name(n)
    {
        settings.audioOutput = TestAudioOutputs::description(n);
        engine = std::make_unique<ModuleMediaEngine>(settings, testDeviceMonitor());
        remote.initialize();
    }

    void create()
    {
        pc = runTask(engine->createPeerConnection(engine->settings().peerConnectionConfig()));
        QObject::connect(pc.get(), &PeerConnection::iceCandidate, pc.get(), [this](const IceCandidate &c) {
            sent << c;
            if (peerReady)
                runTask(peer->pc->addIceCandidate(c));
            else
                backlog << c;
        });
        QObject::connect(pc.get(), &PeerConnection::remoteTrack, pc.get(), [this](const QString &kind) {
            if (kind == QLatin1String("video"))
                remote.setSource(pc->remoteVideo());
        });
    }

    void open(const QString &camera, const QString &mic)
    {
        QString camId, micId;
        for (const MediaDeviceInfo &d : testDeviceMonitor()->devices()) {
            if (d.label == camera)
                camId = d.deviceId;
            if (d.label == mic)
                micId = d.deviceId;
        }
        stream = runTask(engine->getUserMedia({true, true, camId, micId}));
        for (const auto &t : stream->tracks())
            pc->addTrack(t, stream);
    }

    void peerHasDescription()
    {
        peerReady = true;
        for (const IceCandidate &c : std::exchange(backlog, {}))
            runTask(peer->pc->addIceCandidate(c));
    }

    void close()
    {
        remote.setSource(nullptr);
        if (stream)
            stream->stop();
        if (pc)
            pc->close();
    }
};

class PeerConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMediaDevices::install();
        TestMediaDevices::unplugAll();
        TestMediaDevices::plugCamera(QStringLiteral("red cam"), QColor(220, 30, 30));
        TestMediaDevices::plugCamera(QStringLiteral("blue cam"), QColor(30, 30, 220));
        TestMediaDevices::plugMicrophone(QStringLiteral("low mic"), 440);
        TestMediaDevices::plugMicrophone(QStringLiteral("high mic"), 880);
        runTask(testDeviceMonitor()->start());
        ASSERT_TRUE(runUntil([] {
            return TestMediaDevices::listedExactly({"red cam", "blue cam", "low mic", "high mic"});
        }));
        settings.iceServers.clear();
        settings.localAddresses = {QStringLiteral("127.0.0.1")};
        settings.silenceTimeoutMs = 1500;
        alice = std::make_unique<Side>(QStringLiteral("alice"), settings);
        bob = std::make_unique<Side>(QStringLiteral("bob"), settings);
        alice->peer = bob.get();
        bob->peer = alice.get();
        TestAudioOutputs::reset(QStringLiteral("alice"));
        TestAudioOutputs::reset(QStringLiteral("bob"));
    }
    void TearDown() override
    {
        alice->close();
        bob->close();
        alice.reset();
        bob.reset();
        spin(50);
        EXPECT_EQ(liveMediaPipelines(), 0);
        TestMediaDevices::unplugAll();
    }

    // Alice offers, Bob answers after applying the offer.
    void negotiate()
    {
        alice->create();
        bob->create();
        alice->open(QStringLiteral("red cam"), QStringLiteral("low mic"));
        const SessionDescription offer = runTask(alice->pc->createOffer());
        runTask(alice->pc->setLocalDescription(offer));
        runTask(bob->pc->setRemoteDescription(offer, {QStringLiteral("audio"), QStringLiteral("video")}));
        alice->peerHasDescription();
        bob->open(QStringLiteral("blue cam"), QStringLiteral("high mic"));
        const SessionDescription answer = runTask(bob->pc->createAnswer());
        EXPECT_TRUE(answer.sdp.contains(QLatin1String("a=sendrecv")));
        runTask(bob->pc->setLocalDescription(answer));
        runTask(alice->pc->setRemoteDescription(answer, {QStringLiteral("audio"), QStringLiteral("video")}));
        bob->peerHasDescription();
    }

    MediaSettings settings;
    std::unique_ptr<Side> alice;
    std::unique_ptr<Side> bob;
};

} // namespace

TEST_F(PeerConnectionTest, BothSidesSeeAndHearEachOtherAndMuteSendsSilence)
{
    negotiate();
    ASSERT_TRUE(runUntil(
        [&] {
            return alice->pc->connectionState() == PeerConnectionState::Connected &&
                   bob->pc->connectionState() == PeerConnectionState::Connected;
        },
        10000));

    // Candidates carry the media id of their line, read from the local description.
    ASSERT_FALSE(alice->sent.isEmpty());
    EXPECT_TRUE(alice->sent.front().sdpMid && !alice->sent.front().sdpMid->isEmpty());
    EXPECT_EQ(alice->sent.front().sdpMLineIndex, 0);

    ASSERT_TRUE(runUntil([&] { return !alice->remote.frame().isNull() && !bob->remote.frame().isNull(); }, 10000));
    ASSERT_TRUE(runUntil([&] { return nearColour(meanColour(bob->remote.frame()), QColor(220, 30, 30), 50); }, 5000))
        << meanColour(bob->remote.frame()).name().toStdString();
    ASSERT_TRUE(runUntil([&] { return nearColour(meanColour(alice->remote.frame()), QColor(30, 30, 220), 50); }, 5000))
        << meanColour(alice->remote.frame()).name().toStdString();

    // Each hears the other's tone (noise suppression lowers a steady tone; compare with silence).
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("bob")) > -45; }, 5000))
        << TestAudioOutputs::levelDb(QStringLiteral("bob"));
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("alice")) > -45; }, 5000))
        << TestAudioOutputs::levelDb(QStringLiteral("alice"));

    // Alice mutes: Bob hears silence, but her video goes on.
    alice->stream->audioTracks().front()->setEnabled(false);
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("bob")) < -70; }, 5000))
        << TestAudioOutputs::levelDb(QStringLiteral("bob"));
    const quint64 frames = bob->remote.framesShown();
    const qint64 samples = TestAudioOutputs::samplesPlayed(QStringLiteral("bob"));
    ASSERT_TRUE(runUntil(
        [&] {
            return bob->remote.framesShown() > frames + 10 &&
                   TestAudioOutputs::samplesPlayed(QStringLiteral("bob")) > samples + 24000;
        },
        5000));
}

TEST_F(PeerConnectionTest, APeerThatVanishesCountsAsDisconnected)
{
    negotiate();
    ASSERT_TRUE(runUntil([&] { return bob->pc->connectionState() == PeerConnectionState::Connected; }, 10000));
    std::vector<PeerConnectionState> seen;
    QObject::connect(bob->pc.get(), &PeerConnection::connectionStateChanged, bob->pc.get(),
                     [&](PeerConnectionState s) { seen.push_back(s); });
    QElapsedTimer t;
    t.start();
    alice->close(); // no word to Bob
    ASSERT_TRUE(runUntil([&] { return bob->pc->connectionState() == PeerConnectionState::Disconnected; }, 8000));
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_EQ(seen.back(), PeerConnectionState::Disconnected);
}

TEST_F(PeerConnectionTest, RefusesRemoteDescriptionsThatDoNotParseOrLackTheirMedia)
{
    alice->create();
    bob->create();
    alice->open(QStringLiteral("red cam"), QStringLiteral("low mic"));
    const SessionDescription offer = runTask(alice->pc->createOffer());
    QString audioOnly = offer.sdp;
    audioOnly = audioOnly.left(audioOnly.indexOf(QLatin1String("m=video")));
    for (const QString &sdp :
         {QString(), QStringLiteral("garbage"), QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n"), audioOnly}) {
        SCOPED_TRACE(sdp.left(40).toStdString());
        EXPECT_THROW(runTask(bob->pc->setRemoteDescription({SessionDescription::Type::Offer, sdp},
                                                           {QStringLiteral("audio"), QStringLiteral("video")})),
                     FormatError);
    }
    // The intact offer is taken, so the refusals left nothing half-applied.
    runTask(bob->pc->setRemoteDescription(offer, {QStringLiteral("audio"), QStringLiteral("video")}));
    // Candidates: empty ones are ignored, ones that name no line are refused.
    runTask(bob->pc->addIceCandidate({QString(), std::nullopt, std::nullopt}));
    EXPECT_THROW(runTask(bob->pc->addIceCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"),
                                                   QStringLiteral("nope"), std::nullopt})),
                 ArgumentError);
    EXPECT_THROW(runTask(bob->pc->addIceCandidate({QStringLiteral("not a candidate"), std::nullopt, 0})),
                 ArgumentError);
}

TEST_F(PeerConnectionTest, ClosingFailsWhatWaitsAndLeavesNoPipeline)
{
    alice->create();
    alice->open(QStringLiteral("red cam"), QStringLiteral("low mic"));
    auto pending = alice->pc->createOffer();
    alice->pc->close();
    EXPECT_THROW(runTask(std::move(pending)), StateError);
    EXPECT_THROW(runTask(alice->pc->createOffer()), StateError);
    alice->stream->stop();
    EXPECT_EQ(liveMediaPipelines(), 0);
}

TEST_F(PeerConnectionTest, CandidatesThatNameTheirAddressAreNeverLookedUp)
{
    GResolver *system = g_resolver_get_default();
    GResolver *recording = G_RESOLVER(g_object_new(recording_resolver_get_type(), nullptr));
    g_resolver_set_default(recording);

    alice->create();
    bob->create();
    alice->open(QStringLiteral("red cam"), QStringLiteral("low mic"));
    SessionDescription offer = runTask(alice->pc->createOffer());
    runTask(alice->pc->setLocalDescription(offer));
    // In the description and trickled alike: a ".local" name is what the engine would
    // hand to the system's resolver.
    offer.sdp += QStringLiteral("a=candidate:9 1 udp 2122260223 6c1f4e2a-0d3b-4b8e.local 50000 typ host\r\n");
    runTask(bob->pc->setRemoteDescription(offer, {QStringLiteral("audio"), QStringLiteral("video")}));
    // The engine takes remote candidates in once both descriptions are set.
    bob->open(QStringLiteral("blue cam"), QStringLiteral("high mic"));
    const SessionDescription answer = runTask(bob->pc->createAnswer());
    runTask(bob->pc->setLocalDescription(answer));
    for (const QString &line : {QStringLiteral("candidate:8 1 udp 2122260223 1f0e9d8c-7b6a.local 50002 typ host"),
                                QStringLiteral("candidate:7 1 udp 2122260223 peer.example.com 50004 typ host")})
        EXPECT_THROW(runTask(bob->pc->addIceCandidate({line, std::nullopt, 0})), ArgumentError);
    // Addresses go in as before.
    runTask(bob->pc->addIceCandidate(
        {QStringLiteral("candidate:6 1 udp 2122260223 127.0.0.1 50006 typ host"), std::nullopt, 0}));
    spin(300);
    EXPECT_TRUE(namesAsked().isEmpty()) << namesAsked().join(QLatin1Char(' ')).toStdString();

    g_resolver_set_default(system);
    g_object_unref(system);
    g_object_unref(recording);
}
