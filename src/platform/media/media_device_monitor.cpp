#include "platform/media/media_device_monitor.h"

#include "platform/media/media_module.h"

namespace velto {

MediaDeviceMonitor &MediaDeviceMonitor::instance()
{
    // Never destroyed: the module's list reports into it until the process ends.
    static MediaDeviceMonitor *monitor = new MediaDeviceMonitor;
    return *monitor;
}

QCoro::Task<> MediaDeviceMonitor::start()
{
    if (!m_list) {
        DeviceListBackend &list = MediaModule::shared().deviceList();
        m_list = &list;
        connect(m_list, &DeviceListBackend::devicesChanged, this, &MediaDeviceMonitor::devicesChanged);
    }
    co_await m_list->start();
}

bool MediaDeviceMonitor::isStarted() const { return m_list && m_list->isStarted(); }

QList<MediaDeviceInfo> MediaDeviceMonitor::devices() const
{
    return m_list ? m_list->devices() : QList<MediaDeviceInfo>{};
}

QList<MediaDeviceInfo> MediaDeviceMonitor::devicesOfKind(MediaDeviceKind kind) const
{
    QList<MediaDeviceInfo> out;
    for (const MediaDeviceInfo &d : devices())
        if (d.kind == kind)
            out << d;
    return out;
}
} // namespace velto
