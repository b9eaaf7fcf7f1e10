#pragma once
// The media engine as calls and matching use it: local media (tracks of a stream),
// a WebRTC peer connection, and the device list. The real engine runs on GStreamer
// (gst_media_engine.h); tests of races use scripted doubles of these interfaces.
#include "platform/media/media_types.h"
#include "platform/media/video_renderer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <memory>

namespace velto {

// One local audio or video track. A disabled track keeps sending: silence or black
// frames, so that its stream never stops.
class MediaTrack {
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0; // "audio" or "video"
    virtual QString id() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Stops sending for good.
    virtual void stop() = 0;
};

// Local media opened from devices: its tracks (audio first) and a preview of its
// video (nothing for audio only).
class MediaStream : public VideoSource {
public:
    virtual QList<std::shared_ptr<MediaTrack>> tracks() const = 0;
    QList<std::shared_ptr<MediaTrack>> audioTracks() const { return ofKind(QStringLiteral("audio")); }
    QList<std::shared_ptr<MediaTrack>> videoTracks() const { return ofKind(QStringLiteral("video")); }
    // Stops every track and releases the devices.
    virtual void stop() = 0;

private:
    QList<std::shared_ptr<MediaTrack>> ofKind(const QString &kind) const
    {
        QList<std::shared_ptr<MediaTrack>> out;
        for (const auto &t : tracks())
            if (t->kind() == kind)
                out << t;
        return out;
    }
};

// A WebRTC peer connection. Every signal comes on the UI thread, and none after `close`.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends the track to the peer. Throws ArgumentError for a track of another engine,
    // StateError once closed.
    virtual void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    virtual QCoro::Task<SessionDescription> createOffer() = 0;
    virtual QCoro::Task<SessionDescription> createAnswer() = 0;
    virtual QCoro::Task<> setLocalDescription(SessionDescription description) = 0;
    // Refuses (FormatError) a description that does not parse or lacks a media line
    // of a kind in `requiredMedia`; the engine never sees it then.
    virtual QCoro::Task<> setRemoteDescription(SessionDescription description, QStringList requiredMedia = {}) = 0;
    // An empty or absent candidate is ignored; a candidate without an index is placed
    // by its mid in the remote description. Throws ArgumentError when it names no
    // media line.
    virtual QCoro::Task<> addIceCandidate(IceCandidate candidate) = 0;
    // Stops everything at once; waiting operations fail with StateError.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
    virtual PeerConnectionState connectionState() const = 0;
    // The peer's video, for a renderer.
    virtual std::shared_ptr<VideoSource> remoteVideo() const = 0;

signals:
    void iceCandidate(const velto::IceCandidate &candidate);
    void connectionStateChanged(velto::PeerConnectionState state);
    // The peer's first track of a kind arrived ("audio" or "video").
    void remoteTrack(const QString &kind);
};

class MediaEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws MediaOpenError ("NotAllowedError: ...", "NotFoundError: ...", ...).
    virtual QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) = 0;
    virtual QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(PeerConnectionConfig config) = 0;
    // Every device, in the platform's order.
    virtual QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() = 0;

signals:
    // A device was plugged or unplugged (only once devices were listed).
    void devicesChanged();
};

} // namespace velto

Q_DECLARE_METATYPE(velto::IceCandidate)
Q_DECLARE_METATYPE(velto::PeerConnectionState)
