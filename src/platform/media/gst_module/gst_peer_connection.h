#pragma once
// A WebRTC peer connection on GStreamer's webrtcbin (bundle policy max-bundle):
// descriptions as SDP text, trickle ICE with the candidate's media id read from the
// local description, VP8 video and Opus audio. Received video ends in a renderer's
// frame slot, received audio in the audio output through the local stream's echo
// probe. The engine never notices a peer that vanished without a word, so a
// connected peer that sends nothing for a while counts as disconnected.
#include "platform/media/gst_module/gst_support.h"
#include "platform/media/media_engine.h"
#include "platform/media/sdp_check.h"

#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class GstLocalTrack;

class GstPeerConnection final : public PeerConnection {
    Q_OBJECT
public:
    // GStreamer must be started (ensureGstreamer).
    GstPeerConnection(PeerConnectionConfig config, MediaSettings settings);
    ~GstPeerConnection() override;

    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) override;
    QCoro::Task<SessionDescription> createOffer() override;
    QCoro::Task<SessionDescription> createAnswer() override;
    QCoro::Task<> setLocalDescription(SessionDescription description) override;
    QCoro::Task<> setRemoteDescription(SessionDescription description, QStringList requiredMedia = {}) override;
    QCoro::Task<> addIceCandidate(IceCandidate candidate) override;
    void close() override;
    bool isClosed() const override { return m_closed; }
    PeerConnectionState connectionState() const override { return m_state; }
    std::shared_ptr<VideoSource> remoteVideo() const override { return m_remoteVideo; }

    // The payload type this side sends for a kind ("audio", "video"), once a track is added.
    std::optional<int> sentPayloadType(const QString &kind) const;

    // The engine's connection state, handed over on the UI thread.
    void onConnectionState(PeerConnectionState state);

    struct Shared;

private:
    void requireOpen() const;
    QCoro::Task<SessionDescription> create(bool offer);
    QCoro::Task<> applyDescription(bool local, SessionDescription description);
    void checkSilence();
    template <class T>
    std::shared_ptr<Settlement<T>> pending();

    PeerConnectionConfig m_config;
    std::shared_ptr<Shared> m_s;
    std::shared_ptr<VideoSource> m_remoteVideo;
    PeerConnectionState m_state = PeerConnectionState::New;
    bool m_closed = false;
    std::optional<SdpSummary> m_remote;
    std::optional<SessionDescription::Type> m_remoteType;
    int m_remoteCandidates = 0; // taken from the peer, in its descriptions and trickled
    QSet<int> m_usedLines;
    QHash<QString, int> m_sentPayload;
    QList<std::shared_ptr<GstLocalTrack>> m_tracks;
    QList<std::function<void()>> m_cancels;
    QList<gulong> m_handlers;
    QTimer m_watchdog;
};

} // namespace velto
