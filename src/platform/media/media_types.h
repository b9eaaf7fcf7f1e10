#pragma once
// Plain values of the media layer: devices, what to open, how a peer connection
// reaches its peer, and the settings the layer runs with.
#include "foundation/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velto {

enum class MediaDeviceKind { AudioInput, VideoInput, AudioOutput };

// One capture or output device as the platform lists it. `deviceId` is stable for
// the same device across plugging and restarts; `label` is the platform's name.
struct MediaDeviceInfo {
    QString deviceId;
    QString label;
    MediaDeviceKind kind = MediaDeviceKind::VideoInput;

    bool operator==(const MediaDeviceInfo &) const = default;
};

// A camera of the camera picker.
struct MediaDeviceItem {
    QString deviceId;
    QString label;

    // The platform's label, or "카메라 " + the id when the platform gives none.
    static MediaDeviceItem fromDevice(const MediaDeviceInfo &device);
    bool operator==(const MediaDeviceItem &) const = default;
};

// What local media to open: audio always when `audio` is set, a camera when `video`
// is set (the chosen one, else the first).
struct MediaConstraints {
    bool audio = true;
    bool video = false;
    std::optional<QString> videoDeviceId;
    std::optional<QString> audioDeviceId;

    bool operator==(const MediaConstraints &) const = default;
};

// Local media that could not be opened. The text begins with the failure's name
// ("NotAllowedError: ...", "NotFoundError: ...", "NotReadableError: ...").
class MediaOpenError : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "MediaOpenError"; }
};

// A description of one side of a session.
struct SessionDescription {
    enum class Type { Offer, Answer };
    Type type = Type::Offer;
    QString sdp;

    bool operator==(const SessionDescription &) const = default;
};

// One ICE candidate as signalling carries it; any part may be absent.
struct IceCandidate {
    std::optional<QString> candidate;
    std::optional<QString> sdpMid;
    std::optional<int> sdpMLineIndex;

    bool operator==(const IceCandidate &) const = default;
};

// One entry of the ICE server list: STUN ("stun:host:port") or TURN
// ("turn:host:port?transport=udp", "turns:...") with its credentials.
struct IceServer {
    QStringList urls;
    QString username;
    QString credential;

    bool operator==(const IceServer &) const = default;
};

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

struct PeerConnectionConfig {
    QList<IceServer> iceServers;
    // Local addresses ICE gathers on; empty: every interface. Tests name 127.0.0.1,
    // without which nothing is gathered on loopback.
    QStringList localAddresses;
    // How long a connected peer may send nothing before the connection counts as
    // disconnected (the engine itself never notices a peer that vanished).
    int silenceTimeoutMs = 5000;
};

// How the media layer runs in this program. Tests replace the audio output and the
// ICE addresses; the STUN server is a build setting.
struct MediaSettings {
    QList<IceServer> iceServers;
    QStringList localAddresses;
    int silenceTimeoutMs = 5000;
    // The microphone to use when a caller names none (a device id); none: the first one.
    std::optional<QString> preferredAudioInput;
    // A GStreamer element description of the audio output ("autoaudiosink").
    QString audioOutput = QStringLiteral("autoaudiosink");
    // Capture size and rate of cameras.
    int videoWidth = 640;
    int videoHeight = 480;
    int videoFps = 30;

    PeerConnectionConfig peerConnectionConfig() const
    {
        return PeerConnectionConfig{iceServers, localAddresses, silenceTimeoutMs};
    }
};

// The STUN server of the build (VELTO_STUN_SERVER) as the one ICE server.
MediaSettings defaultMediaSettings();

} // namespace velto
