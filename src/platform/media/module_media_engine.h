#pragma once
// The media engine as the program holds it: building it opens nothing. The first
// device list, local media or peer connection opens the media module
// (media_module.h) and the engine in it, which every later call goes to.
#include "platform/media/media_engine.h"

#include <memory>

namespace velto {

class MediaDeviceMonitor;

class ModuleMediaEngine final : public MediaEngine {
    Q_OBJECT
public:
    ModuleMediaEngine(MediaSettings settings, std::shared_ptr<MediaDeviceMonitor> monitor, QObject *parent = nullptr);

    // These throw LibraryLoadError when the media module cannot be opened.
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    QCoro::Task<std::shared_ptr<PeerConnection>> createPeerConnection(PeerConnectionConfig config) override;
    QCoro::Task<QList<MediaDeviceInfo>> enumerateDevices() override;

    const MediaSettings &settings() const { return m_settings; }

private:
    // The module's engine once opened; the device monitor is started first, so that
    // the program's monitor reports what the engine sees.
    QCoro::Task<std::shared_ptr<MediaEngine>> engine();

    MediaSettings m_settings;
    std::shared_ptr<MediaDeviceMonitor> m_monitor;
    std::shared_ptr<MediaEngine> m_engine;
};

} // namespace velto
