#include "platform/media/module_media_engine.h"

#include "platform/media/media_device_monitor.h"
#include "platform/media/media_module.h"

namespace velto {

ModuleMediaEngine::ModuleMediaEngine(MediaSettings settings, std::shared_ptr<MediaDeviceMonitor> monitor,
                                     QObject *parent)
    : MediaEngine(parent), m_settings(std::move(settings)), m_monitor(std::move(monitor))
{
    // Connecting starts nothing; the monitor reports only once something started it.
    connect(m_monitor.get(), &MediaDeviceMonitor::devicesChanged, this, &MediaEngine::devicesChanged);
}

QCoro::Task<std::shared_ptr<MediaEngine>> ModuleMediaEngine::engine()
{
    if (!m_engine) {
        const std::shared_ptr<MediaDeviceMonitor> monitor = m_monitor;
        co_await monitor->start();
        if (!m_engine)
            m_engine = MediaModule::shared().createEngine(m_settings);
    }
    const std::shared_ptr<MediaEngine> e = m_engine;
    co_return e;
}

QCoro::Task<std::shared_ptr<MediaStream>> ModuleMediaEngine::getUserMedia(MediaConstraints constraints)
{
    const std::shared_ptr<MediaEngine> e = co_await engine();
    co_return co_await e->getUserMedia(std::move(constraints));
}

QCoro::Task<std::shared_ptr<PeerConnection>> ModuleMediaEngine::createPeerConnection(PeerConnectionConfig config)
{
    const std::shared_ptr<MediaEngine> e = co_await engine();
    co_return co_await e->createPeerConnection(std::move(config));
}

QCoro::Task<QList<MediaDeviceInfo>> ModuleMediaEngine::enumerateDevices()
{
    const std::shared_ptr<MediaDeviceMonitor> monitor = m_monitor;
    co_await monitor->start();
    co_return monitor->devices();
}

} // namespace velto
