#include "platform/media/gst_module/gst_audio_recorder.h"

#include "platform/media/gst_module/gst_device_list.h"

#include <QDebug>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace velto {

namespace {

// Sends the end of stream and waits for it to reach the file; then stops.
bool finish(GstElement *pipeline, int timeoutMs)
{
    gst_element_send_event(pipeline, gst_event_new_eos());
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutMs) * GST_MSECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool done = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return done;
}

} // namespace

GstAudioRecorder::GstAudioRecorder(MediaSettings settings, GstDeviceList &devices)
    : m_settings(std::move(settings)), m_devices(devices)
{}

// The preferred microphone, else the first.
GstElement *GstAudioRecorder::microphone(GstDeviceList &monitor) const
{
    const QList<MediaDeviceInfo> mics = monitor.devicesOfKind(MediaDeviceKind::AudioInput);
    for (const MediaDeviceInfo &m : mics)
        if (m.deviceId == m_settings.preferredAudioInput)
            return monitor.createElement(m.deviceId);
    return mics.isEmpty() ? nullptr : monitor.createElement(mics.front().deviceId);
}

GstAudioRecorder::~GstAudioRecorder() { abandon(); }

QCoro::Task<bool> GstAudioRecorder::hasPermission()
{
    GstDeviceList &monitor = m_devices;
    try {
        co_await monitor.start();
    } catch (...) {
        co_return false;
    }
    GstElement *source = microphone(monitor);
    if (!source)
        co_return false;
    auto pipeline = GstRef<GstElement>::adopt(gst_pipeline_new("velto-microphone-check"));
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.get()), source, sink, nullptr);
    if (!gst_element_link(source, sink))
        co_return false;
    noteMediaPipelineCreated();
    // Temporaries of an awaited expression are not safe with this compiler: the job comes first.
    QFuture<QString> check = QtConcurrent::run([pipeline] {
        QString f = startPipelineAndWait(pipeline.get());
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        return f;
    });
    const QString failure = co_await check;
    noteMediaPipelineReleased();
    if (!failure.isEmpty())
        qDebug().noquote() << "[AudioRecorder] the microphone does not open:" << failure;
    co_return failure.isEmpty();
}

QCoro::Task<> GstAudioRecorder::start(QString path)
{
    if (m_pipeline)
        throw StateError(QStringLiteral("already recording"));
    GstDeviceList &monitor = m_devices;
    co_await monitor.start();
    if (m_pipeline)
        throw StateError(QStringLiteral("already recording"));
    GstElement *source = microphone(monitor);
    if (!source)
        throw MediaOpenError(QStringLiteral("NotFoundError: no microphone is connected"));
    GError *error = nullptr;
    GstElement *encode = gst_parse_bin_from_description(
        "queue ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=2 ! voaacenc bitrate=128000 ! "
        "aacparse ! mp4mux ! filesink name=file",
        TRUE, &error);
    if (!encode) {
        gst_object_unref(gst_object_ref_sink(source));
        const QString why = gstErrorText(error);
        g_clear_error(&error);
        throw MediaOpenError(QStringLiteral("NotReadableError: ") + why);
    }
    g_clear_error(&error);
    GstElement *file = gst_bin_get_by_name(GST_BIN(encode), "file");
    g_object_set(file, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(file);
    auto pipeline = GstRef<GstElement>::adopt(gst_pipeline_new("velto-recorder"));
    gst_bin_add_many(GST_BIN(pipeline.get()), source, encode, nullptr);
    if (!gst_element_link(source, encode))
        throw MediaOpenError(QStringLiteral("NotReadableError: the microphone's output does not fit"));
    noteMediaPipelineCreated();
    QFuture<QString> starting = QtConcurrent::run([pipeline] { return startPipelineAndWait(pipeline.get()); });
    const QString failure = co_await starting;
    if (!failure.isEmpty()) {
        noteMediaPipelineReleased();
        QFile::remove(path);
        throw MediaOpenError(failure);
    }
    m_pipeline = pipeline;
    m_path = path;
}

QCoro::Task<std::optional<QString>> GstAudioRecorder::stop()
{
    if (!m_pipeline)
        co_return std::nullopt;
    GstRef<GstElement> pipeline = std::exchange(m_pipeline, {});
    const QString path = m_path;
    QFuture<bool> finishing = QtConcurrent::run([pipeline] { return finish(pipeline.get(), kFinishTimeoutMs); });
    const bool finished = co_await finishing;
    noteMediaPipelineReleased();
    if (!finished) {
        qWarning().noquote() << "[AudioRecorder] the recording could not be finished; dropped";
        QFile::remove(path);
        co_return std::nullopt;
    }
    co_return path;
}

void GstAudioRecorder::abandon()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
    m_pipeline.reset();
    noteMediaPipelineReleased();
}

} // namespace velto
