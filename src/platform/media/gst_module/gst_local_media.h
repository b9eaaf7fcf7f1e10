#pragma once
// Local media on GStreamer: a pipeline of its own that captures the chosen (else the
// first) microphone and camera, with the processing calls get by default (echo
// cancellation, noise suppression, gain control) on the microphone. Each track ends
// in an output that a peer connection plugs its sender into; the camera also feeds
// a preview for a renderer. Muting sends silence and a disabled camera black frames,
// so the peer's streams never stop.
#include "platform/media/gst_module/gst_support.h"
#include "platform/media/media_engine.h"

#include <QString>
#include <QCoroTask>
#include <memory>

namespace velto {

class GstLocalMediaStream;
class GstDeviceList;

// The end of a local track: what its samples are handed to (an appsrc of a peer
// connection's pipeline, or nothing).
struct TrackOutput {
    std::mutex mutex;
    GstRef<GstElement> target;
    std::atomic<bool> enabled{true};
};

class GstLocalTrack final : public MediaTrack {
public:
    GstLocalTrack(QString kind, GstRef<GstElement> gate, std::weak_ptr<GstLocalMediaStream> stream);

    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_output->enabled; }
    void setEnabled(bool enabled) override;
    void stop() override;
    bool isStopped() const { return m_stopped; }

    // The raw format the track hands over (fixed by its pipeline).
    const QString &capsText() const { return m_capsText; }
    void setCapsText(QString caps) { m_capsText = std::move(caps); }
    // Hands every following sample to `appsrc` (null: to nothing).
    void connectOutput(GstElement *appsrc);
    const std::shared_ptr<TrackOutput> &output() const { return m_output; }

private:
    QString m_kind;
    QString m_id;
    QString m_capsText;
    GstRef<GstElement> m_gate; // the volume element of audio (muting)
    std::weak_ptr<GstLocalMediaStream> m_stream;
    std::shared_ptr<TrackOutput> m_output = std::make_shared<TrackOutput>();
    bool m_stopped = false;
};

class GstLocalMediaStream final : public MediaStream, public std::enable_shared_from_this<GstLocalMediaStream> {
public:
    // Opens the devices. Throws MediaOpenError when one is missing or will not open.
    static QCoro::Task<std::shared_ptr<GstLocalMediaStream>> open(MediaConstraints constraints, MediaSettings settings,
                                                                  std::shared_ptr<GstDeviceList> devices);
    ~GstLocalMediaStream() override;

    QList<std::shared_ptr<MediaTrack>> tracks() const override;
    void stop() override;
    bool isStopped() const { return !m_pipeline; }
    void attachFrameSlot(std::shared_ptr<FrameSlot> slot) override;

    // The echo canceller's reference point: the peer connection puts it in front of
    // the audio output, so that what the peer says is not sent back to them.
    GstElement *echoProbe() const { return m_echoProbe.get(); }

    // Stops the pipeline once every track is stopped.
    void trackStopped();

    struct Preview {
        std::mutex mutex;
        std::shared_ptr<FrameSlot> slot;
    };

private:
    GstLocalMediaStream() = default;

    GstRef<GstElement> m_pipeline;
    GstRef<GstElement> m_echoProbe;
    QList<std::shared_ptr<GstLocalTrack>> m_tracks;
    std::shared_ptr<Preview> m_preview = std::make_shared<Preview>();
};

// Converts an RGBx sample (any stride) into a frame; null for anything else.
QImage rgbxSampleToImage(GstSample *sample);

} // namespace velto
