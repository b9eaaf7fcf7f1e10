// The media layer against in-process devices: the one device monitor with hot-plug,
// opening local media (and how it fails), the preview and disabled tracks.
#include "platform/media/module_media_engine.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/video_renderer.h"

#include "gst_test_media.h"
#include "image_colours.h"
#include "run_task.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class MediaDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMediaDevices::install();
        TestMediaDevices::unplugAll();
        settings.audioOutput = TestAudioOutputs::description(QStringLiteral("devices-test"));
        settings.iceServers.clear();
        engine = std::make_unique<ModuleMediaEngine>(settings, testDeviceMonitor());
    }
    void TearDown() override
    {
        TestMediaDevices::unplugAll();
        runUntil([] { return testDeviceMonitor()->devices().isEmpty(); });
        EXPECT_EQ(liveMediaPipelines(), 0);
    }

    QList<MediaDeviceInfo> devices() { return runTask(engine->enumerateDevices()); }

    MediaSettings settings;
    std::unique_ptr<ModuleMediaEngine> engine;
};

} // namespace

TEST_F(MediaDevicesTest, ListsPluggedDevicesWithStableIdsAndFollowsHotPlug)
{
    TestMediaDevices::plugCamera(QStringLiteral("Front camera"), Qt::red);
    TestMediaDevices::plugMicrophone(QStringLiteral("Desk microphone"), 440);
    ASSERT_TRUE(runUntil([&] { return devices().size() == 2; }));
    const QList<MediaDeviceInfo> listed = devices();
    const auto camera = std::find_if(listed.begin(), listed.end(),
                                     [](const MediaDeviceInfo &d) { return d.kind == MediaDeviceKind::VideoInput; });
    ASSERT_NE(camera, listed.end());
    EXPECT_EQ(camera->label, QStringLiteral("Front camera"));
    EXPECT_EQ(camera->deviceId.size(), 16);

    QSignalSpy changed(engine.get(), &MediaEngine::devicesChanged);
    TestMediaDevices::plugCamera(QStringLiteral("USB camera"), Qt::blue);
    ASSERT_TRUE(runUntil([&] { return devices().size() == 3; }));
    EXPECT_GE(changed.count(), 1);

    // The same device plugged again keeps its id.
    const QString firstId = camera->deviceId;
    TestMediaDevices::unplug(QStringLiteral("Front camera"));
    ASSERT_TRUE(runUntil([&] { return devices().size() == 2; }));
    TestMediaDevices::plugCamera(QStringLiteral("Front camera"), Qt::red);
    ASSERT_TRUE(runUntil([&] { return devices().size() == 3; }));
    bool found = false;
    for (const MediaDeviceInfo &d : devices())
        found = found || (d.label == QStringLiteral("Front camera") && d.deviceId == firstId);
    EXPECT_TRUE(found);
}

TEST_F(MediaDevicesTest, CameraItemLabelFallsBackToTheId)
{
    EXPECT_EQ(MediaDeviceItem::fromDevice({QStringLiteral("ab12"), QString(), MediaDeviceKind::VideoInput}).label,
              QStringLiteral("카메라 ab12"));
    EXPECT_EQ(
        MediaDeviceItem::fromDevice({QStringLiteral("ab12"), QStringLiteral("Cam"), MediaDeviceKind::VideoInput}).label,
        QStringLiteral("Cam"));
}

TEST_F(MediaDevicesTest, OpensTheChosenCameraAndPreviewsIt)
{
    TestMediaDevices::plugMicrophone(QStringLiteral("Mic"), 440);
    TestMediaDevices::plugCamera(QStringLiteral("Red"), Qt::red);
    TestMediaDevices::plugCamera(QStringLiteral("Green"), QColor(0, 200, 0));
    ASSERT_TRUE(runUntil([&] { return devices().size() == 3; }));
    QString greenId;
    for (const MediaDeviceInfo &d : devices())
        if (d.label == QStringLiteral("Green"))
            greenId = d.deviceId;

    auto stream = runTask(engine->getUserMedia({true, true, greenId, std::nullopt}));
    ASSERT_EQ(stream->tracks().size(), 2);
    EXPECT_EQ(stream->tracks().front()->kind(), QStringLiteral("audio"));
    VideoRenderer renderer;
    renderer.initialize();
    renderer.setSource(stream);
    ASSERT_TRUE(runUntil([&] { return !renderer.frame().isNull(); }));
    EXPECT_EQ(renderer.frame().size(), QSize(640, 480));
    EXPECT_TRUE(nearColour(meanColour(renderer.frame()), QColor(0, 200, 0), 40));

    // A disabled camera keeps sending frames, black ones.
    stream->videoTracks().front()->setEnabled(false);
    ASSERT_TRUE(runUntil([&] { return nearColour(meanColour(renderer.frame()), Qt::black, 40); }));
    const quint64 shown = renderer.framesShown();
    ASSERT_TRUE(runUntil([&] { return renderer.framesShown() > shown + 5; }));

    renderer.setSource(nullptr);
    EXPECT_TRUE(renderer.frame().isNull());
    stream->stop();
}

TEST_F(MediaDevicesTest, OpenFailuresAreNamedByKind)
{
    struct Case {
        const char *what;
        std::optional<TestDeviceFailure> camera; // none: no camera at all
        const char *prefix;
    };
    const std::vector<Case> cases{
        {"refused camera", TestDeviceFailure::PermissionDenied, "NotAllowedError: "},
        {"vanished camera", TestDeviceFailure::NotFound, "NotFoundError: "},
        {"no camera", std::nullopt, "NotFoundError: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestMediaDevices::unplugAll();
        TestMediaDevices::plugMicrophone(QStringLiteral("Mic"), 440);
        const QString camera = QString::fromLatin1(c.what);
        if (c.camera)
            TestMediaDevices::plugCamera(camera, Qt::red, *c.camera);
        ASSERT_TRUE(runUntil([&] {
            const auto listed = devices();
            return listed.size() == (c.camera ? 2 : 1) &&
                   (!c.camera || std::any_of(listed.begin(), listed.end(),
                                             [&](const MediaDeviceInfo &d) { return d.label == camera; }));
        }));
        try {
            runTask(engine->getUserMedia({true, true, std::nullopt, std::nullopt}));
            ADD_FAILURE() << "opened";
        } catch (const MediaOpenError &e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.prefix))) << e.message().toStdString();
        }
        EXPECT_EQ(liveMediaPipelines(), 0);
    }
}
