#pragma once
// The process's one device monitor: cameras, microphones and audio outputs with
// hot-plug. GStreamer and the monitor start on the first `start()`, never before;
// a second monitor in the same process would take the hot-plug messages of the
// platform's sound server away from this one. It is reached through
// `mediaDeviceMonitorProvider` (platform/media/media_providers.h) only, and handed
// to what needs it.
#include "platform/media/media_types.h"

#include <QList>
#include <QObject>
#include <QCoroTask>
#include <memory>

typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier): the media library names it so

namespace velto {

class AppContainer;
class MediaDeviceMonitor;
std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c);

class MediaDeviceMonitor : public QObject {
    Q_OBJECT
public:
    // Starts GStreamer and the monitor once (on a worker thread); later calls return at once.
    QCoro::Task<> start();
    bool isStarted() const;

    // The devices as last listed, in the platform's order.
    QList<MediaDeviceInfo> devices() const;
    QList<MediaDeviceInfo> devicesOfKind(MediaDeviceKind kind) const;
    // A new (floating) source or sink element for the device, or null when the device
    // is gone or makes none.
    GstElement *createElement(const QString &deviceId) const;

    // The stable id of a device from its class, name and properties (hex, 16 chars).
    static QString stableDeviceId(const QString &deviceClass, const QString &displayName,
                                  const QList<QPair<QString, QString>> &properties);

signals:
    void devicesChanged();

private:
    friend std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c);
    // The monitor of this process (created on first use, not started).
    static MediaDeviceMonitor &instance();
    MediaDeviceMonitor();
    void refresh();

    struct Private;
    std::shared_ptr<Private> m_d;
};

} // namespace velto
