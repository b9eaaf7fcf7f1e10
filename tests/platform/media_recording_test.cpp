// Recording the microphone to an .m4a and playing it back, both through GStreamer.
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/media_module.h"
#include "platform/media/media_device_monitor.h"

#include "gst_test_media.h"
#include "run_task.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class MediaRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestMediaDevices::install();
        TestMediaDevices::unplugAll();
        settings.audioOutput = TestAudioOutputs::description(QStringLiteral("speaker"));
        TestAudioOutputs::reset(QStringLiteral("speaker"));
    }
    void TearDown() override
    {
        TestMediaDevices::unplugAll();
        runUntil([] { return testDeviceMonitor()->devices().isEmpty(); });
        EXPECT_EQ(liveMediaPipelines(), 0);
    }
    void waitForDevices(int n)
    {
        runTask(testDeviceMonitor()->start());
        ASSERT_TRUE(runUntil([n] { return testDeviceMonitor()->devices().size() == n; }));
    }

    QTemporaryDir dir;
    MediaSettings settings;
};

} // namespace

TEST_F(MediaRecordingTest, ARecordingPlaysBackWithItsLengthAndEnds)
{
    TestMediaDevices::plugMicrophone(QStringLiteral("Mic"), 440);
    waitForDevices(1);
    AudioRecorder recorder(MediaSettings{}, testDeviceMonitor());
    EXPECT_TRUE(runTask(recorder.hasPermission()));
    const QString path = dir.filePath(QStringLiteral("voice_1.m4a"));
    runTask(recorder.start(path));
    EXPECT_TRUE(recorder.isRecording());
    spin(1500);
    const std::optional<QString> written = runTask(recorder.stop());
    ASSERT_EQ(written, path);
    ASSERT_GT(QFile(path).size(), 10'000); // 128 kbit/s for 1.5 s

    AudioPlayer player(settings);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    runTask(player.play(path));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("speaker"), 300) > -20; }, 3000))
        << TestAudioOutputs::levelDb(QStringLiteral("speaker"));
    ASSERT_TRUE(runUntil([&] { return completed.count() == 1; }, 6000));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.positionMs(), 0);
    EXPECT_NEAR(double(player.durationMs()), 1500.0, 400.0);
}

TEST_F(MediaRecordingTest, PauseKeepsThePlaceAndPlayGoesOn)
{
    TestMediaDevices::plugMicrophone(QStringLiteral("Mic"), 440);
    waitForDevices(1);
    AudioRecorder recorder(MediaSettings{}, testDeviceMonitor());
    const QString path = dir.filePath(QStringLiteral("voice_2.m4a"));
    runTask(recorder.start(path));
    spin(2000);
    ASSERT_TRUE(runTask(recorder.stop()));
    AudioPlayer player(settings);
    runTask(player.play(path));
    ASSERT_TRUE(runUntil([&] { return player.positionMs() > 300; }, 3000));
    player.pause();
    const qint64 at = player.positionMs();
    EXPECT_FALSE(player.isPlaying());
    runTask(player.play(path));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(runUntil([&] { return player.positionMs() > at; }, 3000));
    EXPECT_LT(player.positionMs(), at + 1000);
    player.stop();
}

TEST_F(MediaRecordingTest, WithoutAUsableMicrophoneNothingIsRecorded)
{
    AudioRecorder recorder(MediaSettings{}, testDeviceMonitor());
    waitForDevices(0);
    EXPECT_FALSE(runTask(recorder.hasPermission()));
    const QString path = dir.filePath(QStringLiteral("voice_3.m4a"));
    EXPECT_THROW(runTask(recorder.start(path)), MediaOpenError);

    TestMediaDevices::plugMicrophone(QStringLiteral("Locked"), 440, TestDeviceFailure::PermissionDenied);
    waitForDevices(1);
    EXPECT_FALSE(runTask(recorder.hasPermission()));
    try {
        runTask(recorder.start(path));
        ADD_FAILURE() << "recorded";
    } catch (const MediaOpenError &e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("NotAllowedError"))) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(runTask(recorder.stop()), std::nullopt);
}

TEST_F(MediaRecordingTest, PlaysOggOpusToo)
{
    const QString path = dir.filePath(QStringLiteral("voice_play_x.opus"));
    ASSERT_TRUE(writeOpusTone(path, 50));

    AudioPlayer player(settings);
    QSignalSpy completed(&player, &AudioPlayer::completed);
    runTask(player.play(path));
    ASSERT_TRUE(runUntil([] { return TestAudioOutputs::levelDb(QStringLiteral("speaker"), 300) > -20; }, 3000));
    ASSERT_TRUE(runUntil([&] { return completed.count() == 1; }, 5000));
    EXPECT_GT(player.durationMs(), 500);
}
