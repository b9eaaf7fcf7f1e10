#pragma once
// Records the microphone into an MPEG-4 audio file: AAC-LC at 128 kbit/s, 44.1 kHz,
// two channels, with no processing (no gain control, echo cancellation or noise
// suppression). Stopping ends the stream properly and waits for the file to be
// finished: a file cut off without its end has no playable stream.
#include "platform/media/gst_module/gst_support.h"
#include "platform/media/media_module.h"
#include "platform/media/media_types.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class GstDeviceList;

class GstAudioRecorder final : public AudioRecorderBackend {
public:
    static constexpr int kFinishTimeoutMs = 3000;

    GstAudioRecorder(MediaSettings settings, GstDeviceList &devices);
    ~GstAudioRecorder() override;

    // Whether the microphone may be used: one is listed and it opens.
    QCoro::Task<bool> hasPermission() override;
    // Starts recording into `path` (replacing it). Throws MediaOpenError when the
    // microphone is missing or will not open, StateError while recording.
    QCoro::Task<> start(QString path) override;
    bool isRecording() const override { return bool(m_pipeline); }
    // Finishes the file and answers its path; none when nothing was recording or the
    // file could not be finished (the unfinished file is deleted then).
    QCoro::Task<std::optional<QString>> stop() override;
    // Stops at once without finishing the file (which is left where it is).
    void abandon() override;

private:
    GstElement *microphone(GstDeviceList &monitor) const;

    MediaSettings m_settings;
    GstDeviceList &m_devices;
    GstRef<GstElement> m_pipeline;
    QString m_path;
};

} // namespace velto
