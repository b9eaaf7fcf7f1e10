#pragma once
// The process's one device monitor: cameras, microphones and audio outputs with
// hot-plug. The media module, GStreamer and the monitor start on the first
// `start()`, never before (media_module.h). It is reached through
// `mediaDeviceMonitorProvider` (platform/media/media_providers.h) only, and handed
// to what needs it.
#include "platform/media/media_types.h"

#include <QList>
#include <QObject>
#include <QCoroTask>
#include <memory>

namespace velto {

class AppContainer;
class DeviceListBackend;
class MediaDeviceMonitor;
std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c);

class MediaDeviceMonitor : public QObject {
    Q_OBJECT
public:
    // Opens the media module and starts the monitor once (on a worker thread); later
    // calls return at once. Throws LibraryLoadError when the module cannot be opened.
    QCoro::Task<> start();
    bool isStarted() const;

    // The devices as last listed, in the platform's order.
    QList<MediaDeviceInfo> devices() const;
    QList<MediaDeviceInfo> devicesOfKind(MediaDeviceKind kind) const;

    // The stable id of a device from its class, name and properties (hex, 16 chars).
    static QString stableDeviceId(const QString &deviceClass, const QString &displayName,
                                  const QList<QPair<QString, QString>> &properties);

signals:
    void devicesChanged();

private:
    friend std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c);
    // The monitor of this process (created on first use, not started).
    static MediaDeviceMonitor &instance();
    MediaDeviceMonitor() = default;

    DeviceListBackend *m_list = nullptr; // the module's, once opened
};

} // namespace velto
