#pragma once
// The process's one device list: cameras, microphones and audio outputs with
// hot-plug, on GStreamer's device monitor. GStreamer and the monitor start on the
// first `start()`, never before; a second monitor in the same process would take
// the hot-plug messages of the platform's sound server away from this one.
#include "platform/media/media_module.h"
#include "platform/media/media_types.h"

#include <QList>
#include <QCoroTask>
#include <memory>

typedef struct _GstElement GstElement; // NOLINT(bugprone-reserved-identifier): the media library names it so

namespace velto {

class GstDeviceList final : public DeviceListBackend {
    Q_OBJECT
public:
    // The list of this process (created on first use, not started); never destroyed:
    // GStreamer may call into it until the process ends.
    static GstDeviceList &instance();

    // Starts GStreamer and the monitor once (on a worker thread); later calls return at once.
    QCoro::Task<> start() override;
    bool isStarted() const override;
    QList<MediaDeviceInfo> devices() const override;
    QList<MediaDeviceInfo> devicesOfKind(MediaDeviceKind kind) const;
    // A new (floating) source or sink element for the device, or null when the device
    // is gone or makes none.
    GstElement *createElement(const QString &deviceId) const;

private:
    GstDeviceList();
    void refresh();

    struct Private;
    std::shared_ptr<Private> m_d;
};

} // namespace velto
