#include "platform/media/gst_module/gst_support.h"

#include "foundation/errors.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace velto {

namespace {

std::once_flag g_gstOnce;
std::atomic<bool> g_gstStarted{false};
QString g_gstFailure;
std::atomic<int> g_livePipelines{0};

void startGstreamer()
{
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_gstFailure = gstErrorText(error);
        if (error)
            g_error_free(error);
        qWarning().noquote() << "[Media] GStreamer did not start:" << g_gstFailure;
        return;
    }
    g_gstStarted = true;
    gchar *version = gst_version_string();
    qDebug().noquote() << "[Media]" << QString::fromUtf8(version) << "started";
    g_free(version);
}

} // namespace

void ensureGstreamer()
{
    std::call_once(g_gstOnce, startGstreamer);
    if (!g_gstStarted)
        throw StateError(QStringLiteral("GStreamer did not start: ") + g_gstFailure);
}

QCoro::Task<> ensureGstreamerAsync()
{
    if (!g_gstStarted) {
        QFuture<void> starting = QtConcurrent::run([] { std::call_once(g_gstOnce, startGstreamer); });
        co_await starting;
    }
    ensureGstreamer();
}

bool gstreamerStarted() { return g_gstStarted; }

int liveMediaPipelines() { return g_livePipelines.load(); }
void noteMediaPipelineCreated() { ++g_livePipelines; }
void noteMediaPipelineReleased() { --g_livePipelines; }

void handleBusMessages(GstBus *bus, std::function<void(GstMessage *)> handler)
{
    using Handler = std::function<void(GstMessage *)>;
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            (*static_cast<Handler *>(data))(message);
            gst_message_unref(message);
            return GST_BUS_DROP;
        },
        new Handler(std::move(handler)), [](gpointer data) { delete static_cast<Handler *>(data); });
}

QString gstErrorText(GError *error, const gchar *debug)
{
    QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (debug && *debug)
        text += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    return text;
}

QString mediaOpenErrorText(GError *error, const gchar *debug)
{
    const QString detail = debug ? QString::fromUtf8(debug) : QString();
    const auto mentions = [&detail](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (detail.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return false;
    };
    const bool resource = error && error->domain == GST_RESOURCE_ERROR;
    QString name = QStringLiteral("NotReadableError");
    if ((resource && error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED) ||
        mentions({"Permission denied", "Access denied", "EACCES", "Operation not permitted", "not authorized"}))
        name = QStringLiteral("NotAllowedError");
    else if ((resource && error->code == GST_RESOURCE_ERROR_NOT_FOUND) ||
             mentions({"No such file or directory", "No such device", "ENOENT", "ENODEV"}))
        name = QStringLiteral("NotFoundError");
    return name + QStringLiteral(": ") + gstErrorText(error, debug);
}

QString startPipelineAndWait(GstElement *pipeline)
{
    const GstStateChangeReturn ret = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *message = nullptr;
    if (ret == GST_STATE_CHANGE_FAILURE)
        message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    else if (ret == GST_STATE_CHANGE_ASYNC)
        message =
            gst_bus_timed_pop_filtered(bus, 3 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
    else
        message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    QString failure;
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        failure = mediaOpenErrorText(error, debug);
        g_clear_error(&error);
        g_free(debug);
    } else if (ret == GST_STATE_CHANGE_FAILURE) {
        failure = QStringLiteral("NotReadableError: the device did not start");
    }
    if (message)
        gst_message_unref(message);
    if (!failure.isEmpty())
        gst_element_set_state(pipeline, GST_STATE_NULL);
    return failure;
}

} // namespace velto
