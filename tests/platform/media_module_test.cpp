// The media module is opened on first use; one that cannot be opened is a typed
// failure of the first media call, never a crash or a silent success.
#include "foundation/library_load_error.h"
#include "platform/media/audio_player.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_module.h"
#include "platform/media/media_providers.h"
#include "platform/media/module_media_engine.h"

#include "run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velto;

namespace {

class MediaModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Once open, the module stays for the process: these cases need a process
        // that has not opened it (ctest runs each case in a process of its own).
        if (MediaModule::loaded())
            GTEST_SKIP() << "the media module is already open in this process";
    }
    void TearDown() override { MediaModule::setFile({}); }
};

TEST_F(MediaModuleTest, AModuleThatCannotBeOpenedFailsEveryMediaCallWithATypedError)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath(QStringLiteral("libvelto_media_gst.so"));
    {
        QFile f(notALibrary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an ELF file");
    }
    // A real library that lacks the module's entry point: the native crypto library
    // the tests load.
    const QString withoutEntry =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libvelto_crypto_ffi.so"));
    ASSERT_TRUE(QFile::exists(withoutEntry));

    struct Case {
        const char *name;
        QString file;
        const char *message;
    };
    const Case cases[] = {{"missing", dir.filePath(QStringLiteral("gone/libvelto_media_gst.so")), "was not found"},
                          {"not a library", notALibrary, "could not be loaded"},
                          {"no entry point", withoutEntry, "does not export velto_media_module_v1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaModule::setFile(c.file);
        try {
            MediaModule::shared();
            ADD_FAILURE() << "opened";
        } catch (const LibraryLoadError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << e.what();
        }
        EXPECT_EQ(MediaModule::loaded(), nullptr);
    }

    // Through the program's own media objects: the engine, the device monitor, the
    // player and the recorder report it (the recorder as no microphone), and
    // nothing counts as started.
    MediaModule::setFile(notALibrary);
    const std::shared_ptr<MediaSettings> settings = std::make_shared<MediaSettings>();
    AppContainer container;
    ModuleMediaEngine engine(*settings, mediaDeviceMonitorProvider(container));
    EXPECT_THROW(runTask(engine.enumerateDevices()), LibraryLoadError);
    EXPECT_THROW(runTask(engine.getUserMedia(MediaConstraints{})), LibraryLoadError);
    EXPECT_THROW(runTask(engine.createPeerConnection(PeerConnectionConfig{})), LibraryLoadError);
    EXPECT_THROW(runTask(mediaDeviceMonitorProvider(container)->start()), LibraryLoadError);
    EXPECT_FALSE(mediaDeviceMonitorProvider(container)->isStarted());

    AudioPlayer player(*settings);
    EXPECT_THROW(runTask(player.play(dir.filePath(QStringLiteral("a.m4a")))), LibraryLoadError);
    EXPECT_FALSE(player.isPlaying());
    player.stop(); // nothing to stop

    AudioRecorder recorder(*settings, mediaDeviceMonitorProvider(container));
    EXPECT_FALSE(runTask(recorder.hasPermission()));
    EXPECT_THROW(runTask(recorder.start(dir.filePath(QStringLiteral("a.m4a")))), LibraryLoadError);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(runTask(recorder.stop()), std::nullopt);

    EXPECT_FALSE(gstreamerStarted());
    EXPECT_EQ(liveMediaPipelines(), 0);
    EXPECT_THROW(ensureGstreamer(), LibraryLoadError);
}

TEST_F(MediaModuleTest, TheModuleBesideTheProgramOpensOnceAndStartsTheMediaLayer)
{
    EXPECT_FALSE(gstreamerStarted());
    MediaModule &module = MediaModule::shared();
    EXPECT_EQ(MediaModule::loaded(), &module);
    EXPECT_EQ(&MediaModule::shared(), &module);
    // Naming another file once it is open changes nothing.
    MediaModule::setFile(QStringLiteral("/nonexistent/libvelto_media_gst.so"));
    EXPECT_EQ(&MediaModule::shared(), &module);
    runTask(ensureGstreamerAsync());
    EXPECT_TRUE(gstreamerStarted());
}

} // namespace
