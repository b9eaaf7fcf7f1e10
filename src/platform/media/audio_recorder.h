#pragma once
// Records the microphone into an MPEG-4 audio file: AAC-LC at 128 kbit/s, 44.1 kHz,
// two channels, with no processing (no gain control, echo cancellation or noise
// suppression). Stopping ends the stream properly and waits for the file to be
// finished: a file cut off without its end has no playable stream. Building a
// recorder opens nothing: the media module is opened by the first
// `hasPermission` or `start` (media_module.h).
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class AudioRecorderBackend;
class MediaDeviceMonitor;

class AudioRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kFinishTimeoutMs = 3000;

    AudioRecorder(MediaSettings settings, std::shared_ptr<MediaDeviceMonitor> devices, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Whether the microphone may be used: one is listed and it opens (false when the
    // media module cannot be opened).
    QCoro::Task<bool> hasPermission();
    // Starts recording into `path` (replacing it). Throws MediaOpenError when the
    // microphone is missing or will not open, StateError while recording,
    // LibraryLoadError when the media module cannot be opened.
    QCoro::Task<> start(QString path);
    bool isRecording() const;
    // Finishes the file and answers its path; none when nothing was recording or the
    // file could not be finished (the unfinished file is deleted then).
    QCoro::Task<std::optional<QString>> stop();
    // Stops at once without finishing the file (which is left where it is).
    void abandon();

private:
    // The module's recorder, opened on first use; the monitor is started first, so
    // that the program's monitor reports the devices the recorder sees.
    QCoro::Task<AudioRecorderBackend *> backend();

    MediaSettings m_settings;
    std::shared_ptr<MediaDeviceMonitor> m_devices;
    std::shared_ptr<AudioRecorderBackend> m_backend; // shared with a step in flight
};

} // namespace velto
