#pragma once
// GStreamer and everything the program builds on it (the engine of calls, the audio
// player and recorder, the device list) live in a module of their own,
// libvelto_media_gst.so beside the program, opened on first use: a start that
// shows no media loads neither the module nor GStreamer and its plugins' libraries,
// a few megabytes of resident memory that no screen at start-up needs.
//
// The program reaches the module only through the interfaces below. The module
// carries its own copy of the media layer's gst-free code (the interfaces, the
// description and candidate checks, the typed errors), compiled from the same
// sources, so nothing in it reaches back into the program.
#include "platform/media/media_engine.h"
#include "platform/media/media_types.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// Plays one file or http(s) stream at a time (see AudioPlayer).
class AudioPlayerBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> play(QString path) = 0;
    virtual QCoro::Task<> playStream(QUrl address) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual QString source() const = 0;

signals:
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void completed();
    void failed(const QString &error);
};

// Records the microphone into a file (see AudioRecorder).
class AudioRecorderBackend {
public:
    virtual ~AudioRecorderBackend() = default;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> start(QString path) = 0;
    virtual bool isRecording() const = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual void abandon() = 0;
};

// The process's device list with hot-plug (see MediaDeviceMonitor).
class DeviceListBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<> start() = 0;
    virtual bool isStarted() const = 0;
    virtual QList<MediaDeviceInfo> devices() const = 0;

signals:
    void devicesChanged();
};

// What the module hands out. Everything it makes reports on the UI thread.
class MediaModule {
public:
    virtual ~MediaModule() = default;

    // Starts GStreamer once per process. Throws StateError when it cannot start.
    virtual void ensureStarted() = 0;
    // The same on a worker thread: the first start scans the plugin registry.
    virtual QCoro::Task<> ensureStartedAsync() = 0;
    virtual bool started() const = 0;
    // Pipelines made and not yet released.
    virtual int livePipelines() const = 0;
    // The process's one device list (a second one would take the hot-plug messages
    // of the sound server away from it); lives as long as the process.
    virtual DeviceListBackend &deviceList() = 0;
    virtual std::unique_ptr<AudioPlayerBackend> createAudioPlayer(MediaSettings settings) = 0;
    virtual std::unique_ptr<AudioRecorderBackend> createAudioRecorder(MediaSettings settings) = 0;
    // Building the engine starts nothing; its first local media or connection does.
    virtual std::shared_ptr<MediaEngine> createEngine(MediaSettings settings) = 0;

    // The module's file name; it is looked for beside the program only.
    static QString defaultFile();
    // The process's module, opened on first use. Throws LibraryLoadError, every time,
    // while it cannot be opened (missing, unreadable, or without its entry point).
    static MediaModule &shared();
    // The module when it has been opened, else null; opens nothing.
    static MediaModule *loaded();
    // Which file (a path) `shared()` opens from now on, empty for the default; tests
    // name a missing one. Has no effect once the module is open.
    static void setFile(const QString &file);
};

// GStreamer started in this process (false while the module is not open).
bool gstreamerStarted();
// Pipelines the media layer made and has not released (0 while the module is not open).
int liveMediaPipelines();
// Opens the module and starts GStreamer; throws LibraryLoadError or StateError.
void ensureGstreamer();
QCoro::Task<> ensureGstreamerAsync();

} // namespace velto

// The one entry point the module exports; the program finds it by this name.
#define VELTO_MEDIA_MODULE_ENTRY "velto_media_module_v1"
