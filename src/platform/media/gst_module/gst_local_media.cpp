/*
 * Builds the capture pipeline behind getUserMedia. It picks devices from the device list, parses a
 * processing bin for each one and hands samples out through appsink callbacks. Each track's sink
 * callback reads its TrackOutput under the mutex and pushes a restamped buffer copy into whatever
 * appsrc a peer connection has connected. The camera bin also tees into an RGBx branch that feeds
 * the attached FrameSlot. Callbacks hold shared TrackOutput and Preview objects rather than tracks
 * or the stream. stop() disconnects outputs, drops the slot and sets the pipeline to NULL, and the
 * stream stops itself once its last track stops.
 */
#include "platform/media/gst_module/gst_local_media.h"

#include "platform/media/gst_module/gst_device_list.h"

#include <QDebug>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <cstring>

namespace velto {

namespace {

// Gives each echo probe a unique element name, because the DSP finds its probe by name. Example:
// the first stream's probe is velto-echo-1 and the next is velto-echo-2.
std::atomic<int> g_probeSerial{0};

// The sink gets a heap copy of the shared_ptr as user data, deleted by the destroy notify. The
// context therefore lives as long as the sink keeps its callbacks, however long the track or
// stream lives.
template <class T>
void setSinkCallbacks(GstElement *sink, std::shared_ptr<T> context, GstFlowReturn (*onSample)(GstAppSink *, gpointer))
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<T>(std::move(context)),
                               [](gpointer data) { delete static_cast<std::shared_ptr<T> *>(data); });
}

// A local sample goes to the peer connection's sender, stamped anew by the
// receiving appsrc on its own pipeline's clock.
GstFlowReturn onTrackSample(GstAppSink *sink, gpointer data)
{
    // This is the heap shared_ptr handed over by setSinkCallbacks.
    const auto &output = *static_cast<std::shared_ptr<TrackOutput> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // A null sample means the sink has reached end of stream.
    if (!sample)
        return GST_FLOW_EOS;
    // The target is copied under the lock and pushed without it, so connectOutput can swap targets
    // meanwhile.
    GstRef<GstElement> target;
    {
        std::lock_guard lock(output->mutex);
        target = output->target;
    }
    if (target) {
        GstBuffer *copy = gst_buffer_copy(gst_sample_get_buffer(sample)); // memory is shared, not copied
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        // The copy is needed to clear the timestamps without touching the sample's buffer. Pushing
        // hands the copy's reference to the appsrc.
        gst_app_src_push_buffer(GST_APP_SRC(target.get()), copy);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn onPreviewSample(GstAppSink *sink, gpointer data)
{
    const auto &preview = *static_cast<std::shared_ptr<GstLocalMediaStream::Preview> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    std::shared_ptr<FrameSlot> slot;
    {
        std::lock_guard lock(preview->mutex);
        slot = preview->slot;
    }
    if (slot)
        slot->push(rgbxSampleToImage(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// A disabled camera sends black frames of the same size and rate.
GstPadProbeReturn blackWhenDisabled(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    // Runs for every buffer leaving the gate. An enabled track's buffers pass untouched.
    const auto &output = *static_cast<std::shared_ptr<TrackOutput> *>(data);
    if (output->enabled)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        return GST_PAD_PROBE_OK;
    GstVideoInfo vinfo;
    const bool known = gst_video_info_from_caps(&vinfo, caps);
    gst_caps_unref(caps);
    // Only I420 is blanked; the caps filter in front of the gate fixes that format. Anything else
    // passes as it is.
    if (!known || GST_VIDEO_INFO_FORMAT(&vinfo) != GST_VIDEO_FORMAT_I420)
        return GST_PAD_PROBE_OK;
    // make_writable may return another buffer (a copy when the original is shared), so the probe's
    // data is replaced with it.
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (gst_video_frame_map(&frame, &vinfo, buffer, GST_MAP_WRITE)) {
        for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
            auto *data = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p);
            const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p);
            // In limited-range YUV, Y 16 with U and V 128 is black. Each plane is filled stride
            // times rows bytes, padding included.
            std::memset(data, p == 0 ? 16 : 128, size_t(stride) * size_t(rows));
        }
        gst_video_frame_unmap(&frame);
    }
    return GST_PAD_PROBE_OK;
}

// With TRUE the bin's unlinked pads are ghosted, so the bin links from the source as a whole. An
// error can come back even when a bin is returned, and it is freed in that case too.
GstElement *parseBin(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (!bin) {
        const QString why = gstErrorText(error);
        if (error)
            g_error_free(error);
        throw MediaOpenError(QStringLiteral("NotReadableError: ") + why);
    }
    if (error)
        g_error_free(error);
    return bin;
}

// The wanted id wins when it is in the list. Otherwise, including when the wanted device is
// unplugged, the first device is used. The result is empty only for an empty list.
std::optional<MediaDeviceInfo> pick(const QList<MediaDeviceInfo> &devices, const std::optional<QString> &wanted)
{
    if (devices.isEmpty())
        return std::nullopt;
    if (wanted)
        for (const MediaDeviceInfo &d : devices)
            if (d.deviceId == *wanted)
                return d;
    return devices.front();
}

void linkOrThrow(GstElement *from, GstElement *to)
{
    if (!gst_element_link(from, to))
        throw MediaOpenError(QStringLiteral("NotReadableError: the device's output does not fit"));
}

} // namespace

// Copies row by row because the source stride may exceed width times four. Example: a width of 640
// with a stride of 2624 copies 2560 bytes per row and skips 64 bytes of padding. A missing caps or
// buffer, another format, or a failed map gives a null image.
QImage rgbxSampleToImage(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_RGBx)
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    const auto *src = static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    QImage image(width, height, QImage::Format_RGBX8888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), src + qsizetype(y) * stride, size_t(width) * 4);
    gst_video_frame_unmap(&frame);
    return image;
}

// The id is a fresh UUID without braces.
GstLocalTrack::GstLocalTrack(QString kind, GstRef<GstElement> gate, std::weak_ptr<GstLocalMediaStream> stream)
    : m_kind(std::move(kind)), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_gate(std::move(gate)),
      m_stream(std::move(stream))
{}

// Video only changes the flag, and the gate's probe then blanks the frames. Audio also mutes the
// volume element, which then outputs silence.
void GstLocalTrack::setEnabled(bool enabled)
{
    m_output->enabled = enabled;
    if (m_kind == QLatin1String("audio") && m_gate)
        g_object_set(m_gate.get(), "mute", gboolean(!enabled), nullptr);
}

// Once the track is stopped, any new target is ignored, so a stopped track is never reconnected.
void GstLocalTrack::connectOutput(GstElement *appsrc)
{
    std::lock_guard lock(m_output->mutex);
    m_output->target = m_stopped ? GstRef<GstElement>() : GstRef<GstElement>::ref(appsrc);
}

// Clears the target and marks the track stopped, then tells the stream so that it can stop the
// pipeline when no track is left running.
void GstLocalTrack::stop()
{
    if (m_stopped)
        return;
    connectOutput(nullptr);
    m_stopped = true;
    if (const auto stream = m_stream.lock())
        stream->trackStopped();
}

// Starts the device list first so that the pick sees current devices. The microphone comes from
// the constraint, else the settings preference, else the first one listed. The camera has no
// settings fallback.
QCoro::Task<std::shared_ptr<GstLocalMediaStream>> GstLocalMediaStream::open(MediaConstraints constraints,
                                                                            MediaSettings settings,
                                                                            std::shared_ptr<GstDeviceList> devices)
{
    GstDeviceList &monitor = *devices;
    co_await monitor.start();

    std::optional<MediaDeviceInfo> mic;
    std::optional<MediaDeviceInfo> camera;
    if (constraints.audio) {
        mic = pick(monitor.devicesOfKind(MediaDeviceKind::AudioInput),
                   constraints.audioDeviceId ? constraints.audioDeviceId : settings.preferredAudioInput);
        if (!mic)
            throw MediaOpenError(QStringLiteral("NotFoundError: no microphone is connected"));
    }
    if (constraints.video) {
        camera = pick(monitor.devicesOfKind(MediaDeviceKind::VideoInput), constraints.videoDeviceId);
        if (!camera)
            throw MediaOpenError(QStringLiteral("NotFoundError: no camera is connected"));
    }

    // Built with new because the constructor is private. From here on the stream owns the
    // pipeline, so every failure below goes through stop().
    std::shared_ptr<GstLocalMediaStream> stream(new GstLocalMediaStream);
    stream->m_pipeline = GstRef<GstElement>::adopt(gst_pipeline_new("velto-local-media"));
    // Paired with noteMediaPipelineReleased in stop(), which runs only while a pipeline is held.
    noteMediaPipelineCreated();
    GstBin *pipe = GST_BIN(stream->m_pipeline.get());
    try {
        if (mic) {
            GstElement *source = monitor.createElement(mic->deviceId);
            if (!source)
                throw MediaOpenError(QStringLiteral("NotFoundError: the microphone is gone"));
            const QString probeName = QStringLiteral("velto-echo-%1").arg(++g_probeSerial);
            // If the factory is missing this stays null, and the DSP below runs without echo
            // cancellation.
            stream->m_echoProbe =
                GstRef<GstElement>::adopt(gst_element_factory_make("webrtcechoprobe", probeName.toUtf8().constData()));
            const QString caps = QStringLiteral("audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=1");
            // A probe the DSP cannot find would fail it: without one, no echo cancellation.
            const QString dsp = stream->m_echoProbe ? QStringLiteral("webrtcdsp probe=%1").arg(probeName)
                                                    : QStringLiteral("webrtcdsp echo-cancel=false");
            // A leaky queue holding up to 200 ms (given in nanoseconds) that drops old data. Then
            // conversion to 48 kHz mono S16LE, the DSP, the volume gate, and an appsink keeping at
            // most 20 buffers that drops rather than blocks.
            GstElement *bin = parseBin(QStringLiteral("queue max-size-time=200000000 leaky=downstream ! audioconvert ! "
                                                      "audioresample ! %1 ! %2 ! volume name=gate ! appsink name=out "
                                                      "sync=false max-buffers=20 drop=true")
                                           .arg(caps, dsp));
            // Once added, the pipeline owns source and bin, so a later throw frees them when
            // stop() releases the pipeline.
            gst_bin_add_many(pipe, source, bin, nullptr);
            linkOrThrow(source, bin);
            // The lookup returns a new reference, which the track adopts. The sink looked up below
            // is released once its callbacks are set.
            GstElement *gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
            auto track = std::make_shared<GstLocalTrack>(QStringLiteral("audio"), GstRef<GstElement>::adopt(gate),
                                                         std::weak_ptr<GstLocalMediaStream>(stream));
            track->setCapsText(caps);
            GstElement *out = gst_bin_get_by_name(GST_BIN(bin), "out");
            setSinkCallbacks(out, track->output(), &onTrackSample);
            gst_object_unref(out);
            stream->m_tracks << track;
        }
        if (camera) {
            GstElement *source = monitor.createElement(camera->deviceId);
            if (!source)
                throw MediaOpenError(QStringLiteral("NotFoundError: the camera is gone"));
            // Example: 1280, 720 and 30 give width=1280,height=720,framerate=30/1 in I420.
            const QString caps =
                QStringLiteral("video/x-raw,format=I420,width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1")
                    .arg(settings.videoWidth)
                    .arg(settings.videoHeight)
                    .arg(settings.videoFps);
            // Leaky two-buffer queues keep latency low. The fixed I420 stream passes the identity
            // gate and then a tee. One branch goes to the track's sink. The other is converted to
            // RGBx for the preview sink.
            GstElement *bin =
                parseBin(QStringLiteral(
                             "queue max-size-buffers=2 leaky=downstream ! videoconvert ! videoscale ! videorate ! %1 ! "
                             "identity name=gate ! tee name=t "
                             "t. ! queue max-size-buffers=2 leaky=downstream ! appsink name=out sync=false "
                             "max-buffers=2 drop=true "
                             "t. ! queue max-size-buffers=2 leaky=downstream ! videoconvert ! "
                             "video/x-raw,format=RGBx ! appsink name=preview sync=false max-buffers=2 drop=true")
                             .arg(caps));
            gst_bin_add_many(pipe, source, bin, nullptr);
            linkOrThrow(source, bin);
            // No gate is passed for video: disabling works through the probe on the identity's src
            // pad.
            auto track = std::make_shared<GstLocalTrack>(QStringLiteral("video"), GstRef<GstElement>(),
                                                         std::weak_ptr<GstLocalMediaStream>(stream));
            track->setCapsText(caps);
            GstElement *gate = gst_bin_get_by_name(GST_BIN(bin), "gate");
            GstPad *gateSrc = gst_element_get_static_pad(gate, "src");
            // The probe holds its own heap copy of the output pointer, deleted by the destroy
            // notify.
            gst_pad_add_probe(gateSrc, GST_PAD_PROBE_TYPE_BUFFER, &blackWhenDisabled,
                              new std::shared_ptr<TrackOutput>(track->output()),
                              [](gpointer d) { delete static_cast<std::shared_ptr<TrackOutput> *>(d); });
            gst_object_unref(gateSrc);
            gst_object_unref(gate);
            GstElement *out = gst_bin_get_by_name(GST_BIN(bin), "out");
            setSinkCallbacks(out, track->output(), &onTrackSample);
            gst_object_unref(out);
            GstElement *preview = gst_bin_get_by_name(GST_BIN(bin), "preview");
            // Shares the stream's Preview, so attachFrameSlot can swap the slot while frames flow.
            setSinkCallbacks(preview, stream->m_preview, &onPreviewSample);
            gst_object_unref(preview);
            stream->m_tracks << track;
        }
    } catch (...) {
        // Releases the pipeline and every device added so far before rethrowing.
        stream->stop();
        throw;
    }

    // Temporaries of an awaited expression are not safe with this compiler: the job comes first.
    QFuture<QString> starting =
        QtConcurrent::run([pipe = stream->m_pipeline] { return startPipelineAndWait(pipe.get()); });
    // An empty string means the pipeline started. Anything else is the reason, which becomes the
    // error text.
    const QString failure = co_await starting;
    if (!failure.isEmpty()) {
        stream->stop();
        qDebug().noquote() << "[Media] local media did not open:" << failure;
        throw MediaOpenError(failure);
    }
    GstBus *bus = gst_element_get_bus(stream->m_pipeline.get());
    // After a successful start, errors are only logged; the stream is not stopped.
    handleBusMessages(bus, [](GstMessage *message) {
        if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
            return;
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        qWarning().noquote() << "[Media] local media failed:" << gstErrorText(error, debug);
        g_clear_error(&error);
        g_free(debug);
    });
    gst_object_unref(bus);
    co_return stream;
}

GstLocalMediaStream::~GstLocalMediaStream() { stop(); }

QList<std::shared_ptr<MediaTrack>> GstLocalMediaStream::tracks() const
{
    QList<std::shared_ptr<MediaTrack>> out;
    for (const auto &t : m_tracks)
        out << t;
    return out;
}

// Returns while any track still runs. With no tracks at all the stream stops at once.
void GstLocalMediaStream::trackStopped()
{
    for (const auto &t : m_tracks)
        if (!t->isStopped())
            return;
    stop();
}

// Outputs and the preview slot are cleared first, so callbacks still running during teardown push
// nothing. Later calls find no pipeline and only clear again, so the destructor may call this
// after an explicit stop.
void GstLocalMediaStream::stop()
{
    for (const auto &t : m_tracks)
        t->connectOutput(nullptr);
    {
        std::lock_guard lock(m_preview->mutex);
        m_preview->slot.reset();
    }
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_pipeline.reset();
    noteMediaPipelineReleased();
}

// On a stopped stream the slot is dropped, so it never receives frames.
void GstLocalMediaStream::attachFrameSlot(std::shared_ptr<FrameSlot> slot)
{
    std::lock_guard lock(m_preview->mutex);
    m_preview->slot = m_pipeline ? std::move(slot) : nullptr;
}

} // namespace velto
