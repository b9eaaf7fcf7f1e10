#include "platform/media/gst_module/gst_audio_player.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

namespace velto {

namespace {

constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

// A stream's address was checked before it came here; a redirect would lead past that
// check (to the machine itself or its network), so the source follows none and a
// redirect ends the stream as an error.
void refuseRedirects(GstElement *, GstElement *source, gpointer)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "automatic-redirect"))
        g_object_set(source, "automatic-redirect", FALSE, nullptr);
}

} // namespace

GstAudioPlayer::GstAudioPlayer(MediaSettings settings, QObject *parent)
    : AudioPlayerBackend(parent), m_settings(std::move(settings)), m_mailbox(std::make_shared<UiMailbox>(this))
{
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &GstAudioPlayer::poll);
}

GstAudioPlayer::~GstAudioPlayer()
{
    m_mailbox->close();
    release();
}

void GstAudioPlayer::release()
{
    m_poll.stop();
    ++m_generation;
    if (!m_playbin)
        return;
    gst_element_set_state(m_playbin, GST_STATE_NULL);
    gst_object_unref(m_playbin);
    m_playbin = nullptr;
    noteMediaPipelineReleased();
}

QCoro::Task<> GstAudioPlayer::play(QString path)
{
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return open(std::move(path), uri);
}

QCoro::Task<> GstAudioPlayer::playStream(QUrl address)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ArgumentError(QStringLiteral("only http(s) addresses are streamed"));
    const QString source = address.toString(QUrl::FullyEncoded);
    return open(source, source);
}

QCoro::Task<> GstAudioPlayer::open(QString path, QString uri)
{
    if (m_playbin && m_paused && path == m_path) {
        resume();
        co_return;
    }
    QPointer<GstAudioPlayer> self(this);
    co_await ensureGstreamerAsync();
    if (!self)
        co_return;
    release();
    m_playbin = gst_element_factory_make("playbin", "velto-player");
    if (!m_playbin)
        throw StateError(QStringLiteral("playback is not installed"));
    gst_object_ref_sink(m_playbin);
    noteMediaPipelineCreated();
    GError *error = nullptr;
    GstElement *sink = gst_parse_bin_from_description(m_settings.audioOutput.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (sink)
        g_object_set(m_playbin, "audio-sink", sink, nullptr);
    g_object_set(m_playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, "uri", uri.toUtf8().constData(), nullptr);
    if (!uri.startsWith(QLatin1String("file:")))
        g_signal_connect(m_playbin, "source-setup", G_CALLBACK(refuseRedirects), nullptr);
    GstBus *bus = gst_element_get_bus(m_playbin);
    handleBusMessages(
        bus, [box = std::weak_ptr<UiMailbox>(m_mailbox), owner = this, generation = m_generation](GstMessage *message) {
            const auto mailbox = box.lock();
            if (!mailbox)
                return;
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
                mailbox->post([owner, generation] {
                    if (owner->m_generation == generation)
                        owner->onEnd();
                });
            } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gchar *debug = nullptr;
                gst_message_parse_error(message, &error, &debug);
                const QString text = gstErrorText(error, debug);
                g_clear_error(&error);
                g_free(debug);
                mailbox->post([owner, generation, text] {
                    if (owner->m_generation == generation)
                        owner->onError(text);
                });
            }
        });
    gst_object_unref(bus);
    m_path = path;
    m_positionMs = 0;
    m_paused = false;
    emit positionChanged(0);
    if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        onError(QStringLiteral("the file could not be played"));
        co_return;
    }
    setPlaying(true);
    m_poll.start();
}

void GstAudioPlayer::pause()
{
    if (!m_playbin || !m_playing)
        return;
    gst_element_set_state(m_playbin, GST_STATE_PAUSED);
    m_paused = true;
    m_poll.stop();
    poll();
    setPlaying(false);
}

void GstAudioPlayer::resume()
{
    if (!m_playbin || m_playing)
        return;
    gst_element_set_state(m_playbin, GST_STATE_PLAYING);
    m_paused = false;
    setPlaying(true);
    m_poll.start();
}

void GstAudioPlayer::stop()
{
    release();
    m_paused = false;
    setPlaying(false);
    if (m_positionMs != 0) {
        m_positionMs = 0;
        emit positionChanged(0);
    }
}

void GstAudioPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void GstAudioPlayer::poll()
{
    if (!m_playbin)
        return;
    gint64 value = 0;
    if (gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &value) && value > 0) {
        const qint64 ms = value / GST_MSECOND;
        if (ms != m_durationMs) {
            m_durationMs = ms;
            emit durationChanged(ms);
        }
    }
    if (gst_element_query_position(m_playbin, GST_FORMAT_TIME, &value) && value >= 0) {
        const qint64 ms = value / GST_MSECOND;
        if (ms != m_positionMs) {
            m_positionMs = ms;
            emit positionChanged(ms);
        }
    }
}

void GstAudioPlayer::onEnd()
{
    poll();
    release();
    m_paused = false;
    setPlaying(false);
    m_positionMs = 0;
    emit positionChanged(0);
    emit completed();
}

void GstAudioPlayer::onError(const QString &error)
{
    qWarning().noquote() << "[AudioPlayer]" << error;
    release();
    m_paused = false;
    setPlaying(false);
    emit failed(error);
}

} // namespace velto
