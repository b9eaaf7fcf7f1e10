#pragma once
// Records the microphone into an MPEG-4 audio file: AAC-LC at 128 kbit/s, 44.1 kHz,
// two channels, with no processing (no gain control, echo cancellation or noise
// suppression). Stopping ends the stream properly and waits for the file to be
// finished: a file cut off without its end has no playable stream.
#include "platform/media/gst_support.h"
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class MediaDeviceMonitor;

class AudioRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kFinishTimeoutMs = 3000;

    AudioRecorder(MediaSettings settings, std::shared_ptr<MediaDeviceMonitor> devices, QObject *parent = nullptr);
    ~AudioRecorder() override;

    // Whether the microphone may be used: one is listed and it opens.
    QCoro::Task<bool> hasPermission();
    // Starts recording into `path` (replacing it). Throws MediaOpenError when the
    // microphone is missing or will not open, StateError while recording.
    QCoro::Task<> start(QString path);
    bool isRecording() const { return bool(m_pipeline); }
    // Finishes the file and answers its path; none when nothing was recording or the
    // file could not be finished (the unfinished file is deleted then).
    QCoro::Task<std::optional<QString>> stop();
    // Stops at once without finishing the file (which is left where it is).
    void abandon();

private:
    GstElement *microphone(MediaDeviceMonitor &monitor) const;

    MediaSettings m_settings;
    std::shared_ptr<MediaDeviceMonitor> m_devices;
    GstRef<GstElement> m_pipeline;
    QString m_path;
};

} // namespace velto
