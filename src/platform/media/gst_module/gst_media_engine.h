#pragma once
// The media engine of the program, on GStreamer. Building it starts nothing: the
// first device list, local media or peer connection does.
#include "platform/media/media_engine.h"

#include <memory>

namespace velto {

class GstDeviceList;

class GstMediaEngine final : public MediaEngine {
    Q_OBJECT
public:
    GstMediaEngine(MediaSettings settings, std::shared_ptr<GstDeviceList> monitor, QObject *parent = nullptr);

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(PeerConnectionConfig config) override;
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override;

    const MediaSettings &settings() const { return m_settings; }

private:
    MediaSettings m_settings;
    std::shared_ptr<GstDeviceList> m_monitor;
};

} // namespace velto
