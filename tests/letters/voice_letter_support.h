#pragma once
// What the voice-letter tests share: the in-process microphone and a measuring audio
// output, a transcriber that hears a fixed text, and one take recorded from that
// microphone by the program's own recorder (recorded once, then reused).
#include "foundation/app_container.h"
#include "platform/media/audio_recorder.h"
#include "platform/media/media_device_monitor.h"
#include "platform/media/media_providers.h"
#include "gst_test_media.h"
#include "scripted_transcriber.h"
#include "run_task.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace velto::test {

struct VoiceLetterMedia {
    static constexpr const char *kOutput = "voice-letters";

    // The microphone "mic" (a 440 Hz tone) is the only device; call before any
    // container of the test is built.
    static void plugMicrophone()
    {
        TestMediaDevices::install();
        TestMediaDevices::unplugAll();
        TestMediaDevices::plugMicrophone(QStringLiteral("mic"), 440);
        runTask(testDeviceMonitor()->start());
        runUntil([] { return TestMediaDevices::listedExactly({"mic"}); });
        TestAudioOutputs::reset(QLatin1String(kOutput));
    }
    // Plays the container's audio to the measuring output and lets its recorders
    // hear `text`.
    static void equip(AppContainer &c, std::optional<QString> text)
    {
        auto settings = std::make_shared<MediaSettings>(defaultMediaSettings());
        settings->audioOutput = TestAudioOutputs::description(QLatin1String(kOutput));
        c.override(mediaSettingsProviderKey, settings);
        installScriptedTranscriber(c, std::move(text));
    }
    // About 1.5 s of the microphone as the recorder writes it (MPEG-4 AAC). A take the
    // recorder could not finish in time (a machine under load) is recorded again.
    static QByteArray take()
    {
        static QByteArray bytes;
        for (int attempt = 0; bytes.isEmpty() && attempt < 3; ++attempt) {
            QTemporaryDir dir;
            AudioRecorder recorder(defaultMediaSettings(), testDeviceMonitor());
            runTask(recorder.start(dir.filePath(QStringLiteral("take.m4a"))));
            QTest::qWait(1500);
            const std::optional<QString> written = runTask(recorder.stop());
            QFile file(written.value_or(QString()));
            if (written && file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        return bytes;
    }
};

} // namespace velto::test
