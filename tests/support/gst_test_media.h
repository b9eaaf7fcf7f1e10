#pragma once
// In-process media devices for tests. A GStreamer device provider that the real
// device monitor lists (and that hides every other provider, so the machine's own
// devices never take part): cameras that show one colour, microphones that play one
// tone, and devices that fail to open as if access were refused or the device were
// gone. A test audio output keeps the level of what it plays.
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>

namespace velto {
class MediaDeviceMonitor;
}

namespace velto::test {

// The process's device monitor as the program reaches it, through the provider (of
// a container of the tests' own; there is only one monitor in a process).
std::shared_ptr<MediaDeviceMonitor> testDeviceMonitor();

enum class TestDeviceFailure { None, PermissionDenied, NotFound };

// The pictures of the two people's cameras in the two-client call tests: far apart,
// so each side's picture is still told from the other's after encoding.
inline const QColor kAliceColour(220, 30, 30);
inline const QColor kBobColour(30, 30, 220);

class TestMediaDevices {
public:
    // Registers the provider, the failing source and the measuring output, once per
    // process; before the monitor first starts (a fixture's SetUp).
    static void install();
    static void plugCamera(const QString &name, QColor colour, TestDeviceFailure failure = TestDeviceFailure::None);
    static void plugMicrophone(const QString &name, int toneHz, TestDeviceFailure failure = TestDeviceFailure::None);
    static void unplug(const QString &name);
    static void unplugAll();
    // Whether the device monitor lists exactly these devices (by name, in any order).
    static bool listedExactly(QStringList names);
};

class TestAudioOutputs {
public:
    // The output's element description for MediaSettings::audioOutput.
    static QString description(const QString &name) { return QStringLiteral("veltotestaudiosink output=") + name; }
    // The RMS level in dBFS of what the output played in the last `windowMs`; -200
    // when it played nothing or only silence.
    static double levelDb(const QString &name, int windowMs = 400);
    // Samples the output played since the last reset.
    static qint64 samplesPlayed(const QString &name);
    static void reset(const QString &name);
};

// Writes `buffers` buffers (about 25 ms each) of a 440 Hz tone to `path` as Ogg
// Opus; whether the file was finished.
bool writeOpusTone(const QString &path, int buffers);

} // namespace velto::test
