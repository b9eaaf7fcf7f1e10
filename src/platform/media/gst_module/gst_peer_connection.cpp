/*
 * Runs one WebRTC call on a GStreamer webrtcbin inside its own pipeline, turning the engine's
 * threaded signals and promises into Qt signals and awaitable tasks. What GStreamer callbacks
 * touch lives in a Shared block held by shared_ptr, and each callback owns its own reference to
 * it, so the block outlives the connection object until GStreamer drops the callback. Callbacks
 * never call the owner directly: they post lambdas to a UiMailbox, which close() shuts. Offer,
 * answer and description calls settle a Settlement from the engine's promise callbacks, then wait
 * one event-loop turn and fail if close() ran meanwhile. Once Connected, a 250 ms watchdog
 * compares the time of the last received packet with the configured silence timeout.
 */
#include "platform/media/gst_module/gst_peer_connection.h"

#include "platform/media/candidate_intake.h"
#include "platform/media/gst_module/gst_local_media.h"
#include "platform/media/ice_config.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <coroutine>

#include <gst/app/gstappsink.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace velto {

// State shared by the UI thread and GStreamer's threads: the mutex guards remoteSlot, echoProbe
// and remoteKinds, while closed and lastPacketMs are atomics read without it.
struct GstPeerConnection::Shared {
    GstPeerConnection *owner = nullptr; // reached only through the mailbox
    std::shared_ptr<UiMailbox> mailbox;
    GstElement *pipeline = nullptr; // owned by the connection until close
    GstElement *webrtc = nullptr;
    QString audioOutput;
    // Set by close(); callbacks on GStreamer threads check it to stop handing out candidates and
    // frames and to stop building new branches.
    std::atomic<bool> closed{false};
    // Monotonic milliseconds of the last packet or remote video sample; the watchdog measures
    // silence from this value.
    std::atomic<qint64> lastPacketMs{0};
    std::mutex mutex;
    // Destination of decoded remote video frames; null until RemoteVideo attaches a slot, and
    // reset again by close().
    std::shared_ptr<FrameSlot> remoteSlot;
    // Echo probe from the local audio stream, inserted into a received audio branch only while it
    // has no parent.
    GstRef<GstElement> echoProbe;
    // Kinds already announced through remoteTrack, so that each kind is emitted at most once.
    QSet<QString> remoteKinds;
};

namespace {

using SharedPtr = std::shared_ptr<GstPeerConnection::Shared>;

// Every GStreamer callback holds its own reference to the shared part, released when
// GStreamer drops the callback.
gpointer hold(const SharedPtr &s) { return new SharedPtr(s); }
// GClosure destroy-notify form, used with g_signal_connect_data.
void releaseClosure(gpointer data, GClosure *) { delete static_cast<SharedPtr *>(data); }
// GDestroyNotify form, used for appsink callbacks and pad probes.
void releaseData(gpointer data) { delete static_cast<SharedPtr *>(data); }
// Borrows the callback's reference without adding one; valid as long as the callback's data lives.
const SharedPtr &shared(gpointer data) { return *static_cast<SharedPtr *>(data); }

// g_get_monotonic_time counts microseconds, so 5 000 000 becomes 5000 ms; unaffected by wall-clock
// changes.
qint64 monotonicMs() { return g_get_monotonic_time() / 1000; }

// Maps each engine state to the same-named state; any value outside the switch falls through to
// Failed.
PeerConnectionState mapState(GstWebRTCPeerConnectionState s)
{
    switch (s) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::Closed;
    }
    return PeerConnectionState::Failed;
}

// An empty result means success: a null reply or a reply without an error field counts as no
// error.
QString errorOfReply(const GstStructure *reply)
{
    if (!reply || !gst_structure_has_field(reply, "error"))
        return {};
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = gstErrorText(error);
    g_clear_error(&error);
    return text;
}

// The TRUE argument makes the bin expose its unlinked end pads as ghost pads, which linkBranch and
// addTrack rely on; callers treat a null result as failure.
GstElement *parseBinOrNull(const QString &description)
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    if (error) {
        qWarning().noquote() << "[PeerConnection] element description" << description << ":" << gstErrorText(error);
        g_error_free(error);
    }
    return bin;
}

// Runs on a webrtcbin thread. The mid is read from the current local description's media line at
// the candidate's index, so the UI gets both index and mid; with no local description, or an index
// past its media count, mid stays empty. Empty candidates are dropped.
void onIceCandidate(GstElement *webrtc, guint mline, gchar *candidate, gpointer data)
{
    const SharedPtr &s = shared(data);
    if (s->closed || !candidate || !*candidate)
        return;
    std::optional<QString> mid;
    GstWebRTCSessionDescription *local = nullptr;
    g_object_get(webrtc, "local-description", &local, nullptr);
    if (local) {
        if (mline < gst_sdp_message_medias_len(local->sdp)) {
            const GstSDPMedia *media = gst_sdp_message_get_media(local->sdp, mline);
            if (const gchar *value = gst_sdp_media_get_attribute_val(media, "mid"))
                mid = QString::fromUtf8(value);
        }
        gst_webrtc_session_description_free(local);
    }
    const IceCandidate c{QString::fromUtf8(candidate), mid, int(mline)};
    GstPeerConnection *owner = s->owner;
    // The raw owner pointer is used only inside the posted lambda, on the mailbox's side.
    s->mailbox->post([owner, c] { emit owner->iceCandidate(c); });
}

// Reads the new state on the engine's thread and posts only the mapped value; onConnectionState
// drops repeats and anything after close.
void onConnectionStateNotify(GObject *webrtc, GParamSpec *, gpointer data)
{
    const SharedPtr &s = shared(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    GstPeerConnection *owner = s->owner;
    const PeerConnectionState mapped = mapState(state);
    s->mailbox->post([owner, mapped] { owner->onConnectionState(mapped); });
}

// Runs on the appsink's streaming thread. Every sample refreshes lastPacketMs, even one dropped
// after close. The slot is copied under the lock and pushed to outside it, so push never runs
// while the mutex is held.
GstFlowReturn onRemoteVideoSample(GstAppSink *sink, gpointer data)
{
    const SharedPtr &s = shared(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    s->lastPacketMs = monotonicMs();
    std::shared_ptr<FrameSlot> slot;
    {
        std::lock_guard lock(s->mutex);
        slot = s->remoteSlot;
    }
    if (slot && !s->closed)
        slot->push(rgbxSampleToImage(sample));
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Check and insert happen under one lock, so two pads of the same kind arriving at once still
// announce that kind only once.
void announceRemoteTrack(const SharedPtr &s, const QString &kind)
{
    {
        std::lock_guard lock(s->mutex);
        if (s->remoteKinds.contains(kind))
            return;
        s->remoteKinds.insert(kind);
    }
    GstPeerConnection *owner = s->owner;
    s->mailbox->post([owner, kind] { emit owner->remoteTrack(kind); });
}

// Adds the chain to the pipeline and links it in order, then syncs states from the last element
// back to the first so each element runs before its upstream one pushes into it; only then is the
// decoded pad linked to the first element. A failed link is logged, not thrown, since this runs
// inside a streaming callback.
void linkBranch(const SharedPtr &s, GstPad *pad, const QList<GstElement *> &chain)
{
    for (GstElement *e : chain)
        gst_bin_add(GST_BIN(s->pipeline), e);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (qsizetype i = chain.size() - 1; i >= 0; --i)
        gst_element_sync_state_with_parent(chain[i]);
    GstPad *sinkPad = gst_element_get_static_pad(chain.front(), "sink");
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK)
        qWarning().noquote() << "[PeerConnection] a received stream could not be linked";
    gst_object_unref(sinkPad);
}

// Chooses a branch by the media type of the decoded pad: video goes to an RGBx appsink feeding
// remoteSlot, audio goes through the optional echo probe to the configured output, and anything
// else goes to a fakesink.
void onDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    const SharedPtr &s = shared(data);
    if (s->closed)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    // The caps name of the first structure decides, for example "video/x-raw" or "audio/x-raw";
    // when no caps are fixed yet, the queried caps are used instead.
    const QString name = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
    gst_caps_unref(caps);
    if (name.startsWith(QLatin1String("video/"))) {
        GstElement *bin = parseBinOrNull(QStringLiteral("queue max-size-buffers=2 leaky=downstream ! videoconvert ! "
                                                        "video/x-raw,format=RGBx ! appsink name=sink max-buffers=2 "
                                                        "drop=true sync=false"));
        // When the video bin cannot be built, a fakesink still takes the stream.
        if (!bin) {
            linkBranch(s, pad, {gst_element_factory_make("fakesink", nullptr)});
            return;
        }
        GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &onRemoteVideoSample;
        // The appsink holds its own Shared reference, released through releaseData when GStreamer
        // drops the callbacks.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, hold(s), &releaseData);
        gst_object_unref(sink);
        linkBranch(s, pad, {bin});
        announceRemoteTrack(s, QStringLiteral("video"));
    } else if (name.startsWith(QLatin1String("audio/"))) {
        // The echo probe works at the capture side's rate and channel count.
        GstElement *in =
            parseBinOrNull(QStringLiteral("queue max-size-time=200000000 leaky=downstream ! "
                                          "audioconvert ! audioresample ! capsfilter caps=audio/x-raw,format=S16LE,"
                                          "layout=interleaved,rate=48000,channels=1"));
        // audioOutput is a pipeline description appended after conversion; if it does not parse, a
        // non-syncing fakesink stands in for it.
        GstElement *out = parseBinOrNull(QStringLiteral("audioconvert ! audioresample ! ") + s->audioOutput);
        if (!out)
            out = parseBinOrNull(QStringLiteral("fakesink sync=false"));
        if (!in || !out) {
            // Whatever arrives must go somewhere: an unlinked stream stops the shared transport.
            if (in)
                gst_object_unref(gst_object_ref_sink(in));
            if (out)
                gst_object_unref(gst_object_ref_sink(out));
            linkBranch(s, pad, {gst_element_factory_make("fakesink", nullptr)});
            return;
        }
        GstElement *probe = nullptr;
        {
            std::lock_guard lock(s->mutex);
            // An element can sit in only one bin, so the probe joins only the first audio branch
            // built while it is unparented; later audio pads go without it.
            if (s->echoProbe && !GST_OBJECT_PARENT(s->echoProbe.get()))
                probe = GST_ELEMENT(gst_object_ref(s->echoProbe.get()));
        }
        QList<GstElement *> chain{in};
        if (probe)
            chain << probe;
        chain << out;
        linkBranch(s, pad, chain);
        if (probe)
            gst_object_unref(probe);
        announceRemoteTrack(s, QStringLiteral("audio"));
    } else {
        linkBranch(s, pad, {gst_element_factory_make("fakesink", nullptr)});
    }
}

// A lost reference frame is asked for again at once, so that video starts quickly.
void onDeepElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    // Fires for every element decodebin creates at any depth. Only VP8 depayloaders are touched,
    // and each property is set only if the element has it.
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || g_strcmp0(GST_OBJECT_NAME(factory), "rtpvp8depay") != 0)
        return;
    GObjectClass *klass = G_OBJECT_GET_CLASS(element);
    if (g_object_class_find_property(klass, "request-keyframe"))
        g_object_set(element, "request-keyframe", TRUE, nullptr);
    if (g_object_class_find_property(klass, "wait-for-keyframe"))
        g_object_set(element, "wait-for-keyframe", TRUE, nullptr);
}

// Each incoming stream from webrtcbin gets its own decodebin, whose pad-added closure holds a
// separate Shared reference; sink pads are ignored. deep-element-added gets no data because it
// needs no state.
void onWebrtcPad(GstElement *, GstPad *pad, gpointer data)
{
    const SharedPtr &s = shared(data);
    if (s->closed || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement *decode = gst_element_factory_make("decodebin", nullptr);
    if (!decode)
        return;
    g_signal_connect_data(decode, "pad-added", G_CALLBACK(&onDecodedPad), hold(s), &releaseClosure, GConnectFlags(0));
    g_signal_connect(decode, "deep-element-added", G_CALLBACK(&onDeepElementAdded), nullptr);
    gst_bin_add(GST_BIN(s->pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad *sinkPad = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// Pad probe on an ICE source; it only stamps the time and lets every buffer pass untouched.
GstPadProbeReturn onTransportPacket(GstPad *, GstPadProbeInfo *, gpointer data)
{
    shared(data)->lastPacketMs = monotonicMs();
    return GST_PAD_PROBE_OK;
}

// Every packet the transport receives from the peer (media, control, handshakes) counts
// as a sign of life.
void watchTransportPackets(const SharedPtr &s)
{
    // Walks every element inside webrtcbin recursively. It is called on each transition to
    // Connected, and the velto-watched mark on a nicesrc keeps those repeated calls from adding a
    // second probe to it.
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(s->webrtc));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "nicesrc") == 0 &&
            !g_object_get_data(G_OBJECT(element), "velto-watched")) {
            g_object_set_data(G_OBJECT(element), "velto-watched", GINT_TO_POINTER(1));
            if (GstPad *src = gst_element_get_static_pad(element, "src")) {
                gst_pad_add_probe(src, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  &onTransportPacket, hold(s), &releaseData);
                gst_object_unref(src);
            }
        }
        // Reset releases the item's object reference before the next step of the iterator.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

// Only error messages are logged; every other bus message is ignored.
void logBusError(GstMessage *message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return;
    GError *error = nullptr;
    gchar *debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    qWarning().noquote() << "[PeerConnection]" << GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) << ":"
                         << gstErrorText(error, debug);
    g_clear_error(&error);
    g_free(debug);
}

// VideoSource for the peer's video. It holds only a weak reference, so it keeps nothing alive
// after the connection and its callbacks are gone; after close, attaching stores null instead of
// the given slot.
class RemoteVideo final : public VideoSource {
public:
    explicit RemoteVideo(std::weak_ptr<GstPeerConnection::Shared> s) : m_s(std::move(s)) {}
    void attachFrameSlot(std::shared_ptr<FrameSlot> slot) override
    {
        if (const auto s = m_s.lock()) {
            std::lock_guard lock(s->mutex);
            s->remoteSlot = s->closed ? nullptr : std::move(slot);
        }
    }

private:
    std::weak_ptr<GstPeerConnection::Shared> m_s;
};

// Owned by the create promise and freed by its destroy notify. offer selects which reply field is
// read and which description type is produced.
struct CreateContext {
    std::shared_ptr<Settlement<SessionDescription>> settlement;
    bool offer;
};

// Change function of the create promise, called on an engine thread. It rejects when the promise
// was not replied to, when the reply carries an error, or when the expected offer or answer field
// is missing; otherwise it resolves with the SDP text.
void onCreated(GstPromise *promise, gpointer data)
{
    auto *ctx = static_cast<CreateContext *>(data);
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        ctx->settlement->reject(std::make_exception_ptr(StateError(QStringLiteral("the description was not made"))));
        return;
    }
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (const QString error = errorOfReply(reply); !error.isEmpty()) {
        ctx->settlement->reject(std::make_exception_ptr(StateError(error)));
        return;
    }
    GstWebRTCSessionDescription *description = nullptr;
    if (reply)
        gst_structure_get(reply, ctx->offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
    if (!description) {
        ctx->settlement->reject(std::make_exception_ptr(StateError(QStringLiteral("the engine made no description"))));
        return;
    }
    gchar *text = gst_sdp_message_as_text(description->sdp);
    ctx->settlement->resolve(SessionDescription{
        ctx->offer ? SessionDescription::Type::Offer : SessionDescription::Type::Answer, QString::fromUtf8(text)});
    g_free(text);
    gst_webrtc_session_description_free(description);
}

// The same scheme for set-local and set-remote description: it rejects on no reply or an error
// field, and resolves with nothing otherwise.
void onApplied(GstPromise *promise, gpointer data)
{
    const auto &settlement = *static_cast<std::shared_ptr<Settlement<void>> *>(data);
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        settlement->reject(std::make_exception_ptr(StateError(QStringLiteral("the description was not applied"))));
        return;
    }
    if (const QString error = errorOfReply(gst_promise_get_reply(promise)); !error.isEmpty()) {
        settlement->reject(std::make_exception_ptr(StateError(error)));
        return;
    }
    settlement->resolve();
}

} // namespace

// Builds the pipeline and webrtcbin, sets up STUN, TURN, local addresses and UPnP, connects three
// webrtcbin signals each holding its own Shared reference, and starts playing. If webrtcbin cannot
// be made, close() releases the pipeline before StateError is thrown.
GstPeerConnection::GstPeerConnection(PeerConnectionConfig config, MediaSettings settings)
    : m_config(std::move(config)), m_s(std::make_shared<Shared>())
{
    ensureGstreamer();
    m_s->owner = this;
    m_s->mailbox = std::make_shared<UiMailbox>(this);
    m_s->audioOutput = settings.audioOutput;
    m_s->pipeline = gst_pipeline_new("velto-call");
    // ref_sink takes the floating reference, so close() owns exactly one reference to drop.
    gst_object_ref_sink(m_s->pipeline);
    // Paired with noteMediaPipelineReleased in close(), which runs only while the pipeline is
    // still set.
    noteMediaPipelineCreated();
    m_s->webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!m_s->webrtc) {
        close();
        throw StateError(QStringLiteral("the WebRTC engine is not installed"));
    }
    // Max-bundle puts all media lines on one transport.
    g_object_set(m_s->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    const EngineIceServers servers = engineIceServers(m_config.iceServers);
    if (servers.stunServer)
        g_object_set(m_s->webrtc, "stun-server", servers.stunServer->toUtf8().constData(), nullptr);
    for (const QString &turn : servers.turnServers) {
        gboolean added = FALSE;
        g_signal_emit_by_name(m_s->webrtc, "add-turn-server", turn.toUtf8().constData(), &added);
    }
    GObject *ice = nullptr;
    g_object_get(m_s->webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // Each configured local address is offered to the ICE agent.
        for (const QString &address : m_config.localAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        // ICE as web media stacks do it: no asking the routers of every network to open ports (UPnP).
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            GObject *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        g_object_unref(ice);
    }
    gst_bin_add(GST_BIN(m_s->pipeline), m_s->webrtc);
    // Handler ids are kept so that close() can disconnect them; each connection's Shared reference
    // is released together with its closure.
    m_handlers << g_signal_connect_data(m_s->webrtc, "on-ice-candidate", G_CALLBACK(&onIceCandidate), hold(m_s),
                                        &releaseClosure, GConnectFlags(0));
    m_handlers << g_signal_connect_data(m_s->webrtc, "notify::connection-state", G_CALLBACK(&onConnectionStateNotify),
                                        hold(m_s), &releaseClosure, GConnectFlags(0));
    m_handlers << g_signal_connect_data(m_s->webrtc, "pad-added", G_CALLBACK(&onWebrtcPad), hold(m_s), &releaseClosure,
                                        GConnectFlags(0));
    GstBus *bus = gst_element_get_bus(m_s->pipeline);
    handleBusMessages(bus, &logBusError);
    gst_object_unref(bus);
    // Playing starts before any track is added; later branches join by syncing their state with
    // the pipeline.
    gst_element_set_state(m_s->pipeline, GST_STATE_PLAYING);

    m_remoteVideo = std::make_shared<RemoteVideo>(m_s);
    // The watchdog runs only while Connected. With a 5000 ms timeout, silence is reported on the
    // first tick after 5000 ms, at most about 250 ms later.
    m_watchdog.setInterval(250);
    connect(&m_watchdog, &QTimer::timeout, this, &GstPeerConnection::checkSilence);
}

// close() returns at once when already closed, so an earlier explicit close makes this a no-op.
GstPeerConnection::~GstPeerConnection() { close(); }

void GstPeerConnection::requireOpen() const
{
    if (m_closed)
        throw StateError(QStringLiteral("peer connection closed"));
}

namespace {
// The engine works on its own threads and may answer before the caller even holds
// the task that waits for the answer. The answer is handed out on a later turn of
// the event loop in any case, and not at all once the connection was closed
// meanwhile: a close() right after a call always fails what that call waits for.
struct NextTurn {
    // Always suspends, even when the answer is already there.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // A zero-delay single shot resumes the coroutine on a later pass of the event loop.
        QTimer::singleShot(0, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Takes Shared by value so the closed flag stays readable even if the connection object is gone by
// the time it resumes.
QCoro::Task<> handOutUnlessClosed(std::shared_ptr<GstPeerConnection::Shared> s)
{
    const NextTurn later;
    co_await later;
    if (s->closed)
        throw StateError(QStringLiteral("peer connection closed"));
}
} // namespace

// Creates a settlement and registers a canceller that rejects it with "peer connection closed"
// when close() runs. The canceller holds only a weak reference, so a settlement that was settled
// and dropped is not kept alive by m_cancels.
template <class T>
std::shared_ptr<Settlement<T>> GstPeerConnection::pending()
{
    auto settlement = std::make_shared<Settlement<T>>();
    std::weak_ptr<Settlement<T>> weak = settlement;
    m_cancels << [weak] {
        if (const auto s = weak.lock())
            s->reject(std::make_exception_ptr(StateError(QStringLiteral("peer connection closed"))));
    };
    return settlement;
}

// Builds a sender bin (appsrc, encoder, RTP payloader, capsfilter), requests a webrtcbin sink pad
// for it, sets the transceiver to sendrecv with codec preferences, and connects the local track's
// output to the appsrc. It throws for foreign tracks, for an offer without the codec, for an
// unparsable bin, or when the pad is refused.
void GstPeerConnection::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    requireOpen();
    auto local = std::dynamic_pointer_cast<GstLocalTrack>(track);
    if (!local)
        throw ArgumentError(QStringLiteral("the track does not belong to this engine"));
    const bool video = local->kind() == QLatin1String("video");
    if (!video)
        if (const auto gst = std::dynamic_pointer_cast<GstLocalMediaStream>(stream); gst && gst->echoProbe()) {
            std::lock_guard lock(m_s->mutex);
            m_s->echoProbe = GstRef<GstElement>::ref(gst->echoProbe());
        }

    // The answerer sends on the offer's media line of this kind, with the offer's
    // payload type; the offerer opens a new line.
    std::optional<int> line;
    // The default payloads, used whenever no offered line is picked.
    int payload = video ? 96 : 111;
    const QString encoding = video ? QStringLiteral("VP8") : QStringLiteral("OPUS");
    if (m_remote && m_remoteType == SessionDescription::Type::Offer) {
        for (qsizetype i = 0; i < m_remote->media.size(); ++i) {
            const SdpMediaSection &m = m_remote->media[i];
            if (m.kind == local->kind() && !m.isRefused() && !m_usedLines.contains(int(i))) {
                const auto pt = m.payloadFor(encoding);
                // Only the first free line of the kind decides: if it lacks the codec, the call
                // fails instead of trying a later line.
                if (!pt)
                    throw ArgumentError(QStringLiteral("the offer has no %1 media").arg(encoding));
                line = int(i);
                payload = *pt;
                break;
            }
        }
    }
    const QString rtpCaps = video ? QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=(int)%1,"
                                                   "clock-rate=(int)90000")
                                        .arg(payload)
                                  : QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=(int)%1,"
                                                   "clock-rate=(int)48000")
                                        .arg(payload);
    const QString encoder =
        video ? QStringLiteral("queue max-size-buffers=2 leaky=downstream ! vp8enc deadline=1 cpu-used=8 "
                               "target-bitrate=800000 keyframe-max-dist=60 ! rtpvp8pay pt=%1 picture-id-mode=15-bit")
                    .arg(payload)
              : QStringLiteral("queue max-size-time=200000000 leaky=downstream ! audioconvert ! audioresample ! "
                               "opusenc ! rtpopuspay pt=%1")
                    .arg(payload);
    // The appsrc caps describe the track's raw format; max-buffers is 3 for video and 20 for
    // audio.
    GstElement *bin =
        parseBinOrNull(QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true max-buffers=%1 "
                                      "leaky-type=downstream caps=\"%2\" ! %3 ! capsfilter caps=\"%4\"")
                           .arg(video ? 3 : 20)
                           .arg(local->capsText(), encoder, rtpCaps));
    if (!bin)
        throw StateError(QStringLiteral("the sender could not be built"));
    gst_bin_add(GST_BIN(m_s->pipeline), bin);
    // "sink_N" requests the pad for the offer's line N; "sink_%u" lets webrtcbin open a new line.
    const QByteArray padName = line ? QStringLiteral("sink_%1").arg(*line).toUtf8() : QByteArray("sink_%u");
    GstPad *sinkPad = gst_element_request_pad_simple(m_s->webrtc, padName.constData());
    if (!sinkPad) {
        // Removing the bin leaves nothing of the failed sender in the pipeline.
        gst_bin_remove(GST_BIN(m_s->pipeline), bin);
        throw StateError(QStringLiteral("the engine refused a %1 sender").arg(local->kind()));
    }
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        // Video also advertises NACK and PLI feedback, so the peer can ask for lost frames and
        // keyframes again.
        GstCaps *preferences = gst_caps_from_string(
            (rtpCaps + (video ? QStringLiteral(",rtcp-fb-nack-pli=(boolean)true") : QString())).toUtf8().constData());
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences",
                     preferences, nullptr);
        gst_caps_unref(preferences);
        gst_object_unref(transceiver);
    }
    GstPad *srcPad = gst_element_get_static_pad(bin, "src");
    const GstPadLinkReturn linked = gst_pad_link(srcPad, sinkPad);
    gst_object_unref(srcPad);
    gst_object_unref(sinkPad);
    // A failed link is only logged; the sender stays in the pipeline and the track is still
    // recorded.
    if (linked != GST_PAD_LINK_OK)
        qWarning().noquote() << "[PeerConnection] the" << local->kind() << "sender did not link:" << int(linked);
    // Syncing happens after linking, so the bin starts only once it has somewhere to push.
    gst_element_sync_state_with_parent(bin);
    if (line)
        m_usedLines.insert(*line);
    // Recorded for sentPayloadType; a second track of the same kind overwrites the earlier
    // payload.
    m_sentPayload.insert(local->kind(), payload);
    GstElement *appsrc = gst_bin_get_by_name(GST_BIN(bin), "src");
    local->connectOutput(appsrc);
    gst_object_unref(appsrc);
    // Kept so that close() can disconnect their outputs.
    m_tracks << local;
}

std::optional<int> GstPeerConnection::sentPayloadType(const QString &kind) const
{
    if (!m_sentPayload.contains(kind))
        return std::nullopt;
    return m_sentPayload.value(kind);
}

// The settlement is registered before the signal is emitted, so a close() during creation rejects
// it. The promise owns the CreateContext, and the local unref leaves only the engine's reference.
// Shared is copied before suspending because only it, not this, is used after the awaits.
QCoro::Task<SessionDescription> GstPeerConnection::create(bool offer)
{
    requireOpen();
    auto settlement = pending<SessionDescription>();
    GstPromise *promise = gst_promise_new_with_change_func(&onCreated, new CreateContext{settlement, offer},
                                                           [](gpointer d) { delete static_cast<CreateContext *>(d); });
    g_signal_emit_by_name(m_s->webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    gst_promise_unref(promise);
    QFuture<SessionDescription> made = settlement->future();
    const SharedPtr s = m_s;
    SessionDescription description = co_await made;
    co_await handOutUnlessClosed(s);
    co_return description;
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer() { return create(true); }
QCoro::Task<SessionDescription> GstPeerConnection::createAnswer() { return create(false); }

// GStreamer's own SDP parser runs first, and a parse failure throws FormatError before anything is
// pending. The description d takes ownership of message and is freed right after the signal is
// emitted.
QCoro::Task<> GstPeerConnection::applyDescription(bool local, SessionDescription description)
{
    requireOpen();
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        throw FormatError(QStringLiteral("SDP: the engine could not read the description"));
    }
    GstWebRTCSessionDescription *d = gst_webrtc_session_description_new(
        description.type == SessionDescription::Type::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER,
        message);
    auto settlement = pending<void>();
    GstPromise *promise =
        gst_promise_new_with_change_func(&onApplied, new std::shared_ptr<Settlement<void>>(settlement), [](gpointer p) {
            delete static_cast<std::shared_ptr<Settlement<void>> *>(p);
        });
    g_signal_emit_by_name(m_s->webrtc, local ? "set-local-description" : "set-remote-description", d, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(d);
    QFuture<void> applied = settlement->future();
    const SharedPtr s = m_s;
    co_await applied;
    co_await handOutUnlessClosed(s);
}

QCoro::Task<> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    return applyDescription(true, std::move(description));
}

// Filters the SDP candidates through the shared intake and checks the required media before
// applying. The summary, type and candidate count are stored only after the engine accepted the
// description, and QPointer skips that if the connection was destroyed while suspended. addTrack
// uses the stored summary for line choice and addIceCandidate for mid lookup.
QCoro::Task<> GstPeerConnection::setRemoteDescription(SessionDescription description, QStringList requiredMedia)
{
    requireOpen();
    // Candidates may ride in the description too: they pass the same intake as trickled ones.
    int candidates = 0;
    description.sdp = keepUsableSdpCandidates(description.sdp, &candidates);
    SdpSummary summary = parseSdpSummary(description.sdp);
    requireSdpMedia(summary, requiredMedia);
    QPointer<GstPeerConnection> self(this);
    const SessionDescription::Type type = description.type;
    co_await applyDescription(false, std::move(description));
    if (self) {
        self->m_remote = std::move(summary);
        self->m_remoteType = type;
        self->m_remoteCandidates += candidates;
    }
}

// An absent or empty candidate is ignored. The budget counts trickled candidates together with
// those taken from remote descriptions. An explicit non-negative index wins; otherwise the mid is
// looked up in the remote summary. Example: index 2 against a remote description with two media
// lines is refused.
QCoro::Task<> GstPeerConnection::addIceCandidate(IceCandidate candidate)
{
    requireOpen();
    if (!candidate.candidate || candidate.candidate->isEmpty())
        co_return;
    checkRemoteCandidateLine(*candidate.candidate);
    if (m_remoteCandidates >= CandidateBudget::kPerCall)
        throw ArgumentError(QStringLiteral("ICE candidate: this connection has taken in all it takes"));
    int index = -1;
    if (candidate.sdpMLineIndex && *candidate.sdpMLineIndex >= 0) {
        index = *candidate.sdpMLineIndex;
    } else if (candidate.sdpMid && m_remote) {
        const auto found = m_remote->indexOfMid(*candidate.sdpMid);
        if (!found)
            throw ArgumentError(QStringLiteral("the candidate's media id is unknown"));
        index = *found;
    } else {
        throw ArgumentError(QStringLiteral("the candidate names no media line"));
    }
    if (m_remote && index >= m_remote->media.size())
        throw ArgumentError(QStringLiteral("the candidate's media line does not exist"));
    ++m_remoteCandidates;
    g_signal_emit_by_name(m_s->webrtc, "add-ice-candidate", guint(index), candidate.candidate->toUtf8().constData());
}

// Runs on the UI thread, either from the mailbox or from checkSilence, and ignores repeats and
// anything after close. On Connected it probes the nicesrc pads and resets the silence clock so
// the earlier gap does not count, then starts the watchdog; any other state stops it.
void GstPeerConnection::onConnectionState(PeerConnectionState state)
{
    if (m_closed || state == m_state)
        return;
    m_state = state;
    if (state == PeerConnectionState::Connected) {
        watchTransportPackets(m_s);
        m_s->lastPacketMs = monotonicMs();
        m_watchdog.start();
    } else {
        m_watchdog.stop();
    }
    emit connectionStateChanged(state);
}

// Example: with a 3000 ms timeout and the last packet 3100 ms ago, this reports Disconnected,
// which stops the watchdog; it restarts only when the engine reports Connected again.
void GstPeerConnection::checkSilence()
{
    if (m_closed || m_state != PeerConnectionState::Connected)
        return;
    const qint64 silentMs = monotonicMs() - m_s->lastPacketMs;
    if (silentMs <= m_config.silenceTimeoutMs)
        return;
    qDebug().noquote() << "[PeerConnection] nothing from the peer for" << silentMs << "ms: disconnected";
    onConnectionState(PeerConnectionState::Disconnected);
}

// Does nothing when already closed. The flags are set first so callbacks stop, and the mailbox is
// closed so queued lambdas stop. Then pending settlements are rejected, tracks disconnected, the
// remote slot and handlers dropped, the pipeline stopped and released, and the echo probe freed.
void GstPeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_s->closed = true;
    m_s->mailbox->close();
    m_watchdog.stop();
    // The list is detached before the cancellers run, so nothing they trigger can change the list
    // being walked.
    const auto cancels = std::exchange(m_cancels, {});
    for (const auto &cancel : cancels)
        cancel();
    for (const auto &t : std::exchange(m_tracks, {}))
        t->connectOutput(nullptr);
    {
        std::lock_guard lock(m_s->mutex);
        m_s->remoteSlot.reset();
    }
    if (m_s->webrtc)
        for (gulong id : std::exchange(m_handlers, {}))
            g_signal_handler_disconnect(m_s->webrtc, id);
    if (m_s->pipeline) {
        // Going to NULL stops the streaming threads before the last pipeline reference is dropped.
        gst_element_set_state(m_s->pipeline, GST_STATE_NULL);
        gst_object_unref(m_s->pipeline);
        m_s->pipeline = nullptr;
        m_s->webrtc = nullptr;
        noteMediaPipelineReleased();
    }
    {
        std::lock_guard lock(m_s->mutex);
        // The echo probe reference is dropped only after the pipeline that may contain it has been
        // stopped.
        m_s->echoProbe.reset();
    }
    m_state = PeerConnectionState::Closed;
}

} // namespace velto
