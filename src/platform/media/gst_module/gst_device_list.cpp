/*
 * Keeps the process's one device list on a GStreamer device monitor filtered to video sources,
 * audio sources and audio sinks. start() creates and starts the monitor on a worker thread, takes
 * the first listing there, and stores it once the job is awaited. Later bus messages about added,
 * removed or changed devices are posted through the mailbox to refresh(), which lists again and
 * emits devicesChanged only when the list differs. Each entry pairs the public description with a
 * reference to the GStreamer device, which createElement uses to build elements.
 */
#include "platform/media/gst_module/gst_device_list.h"

#include "platform/media/media_device_monitor.h"

#include "foundation/signal_wait.h"
#include "platform/media/gst_module/gst_support.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

namespace velto {

namespace {

// Properties that name a device the same way across plugging and restarts (object
// and serial numbers of the sound server change every time).
const char *const kStableKeys[] = {"device.bus_path", "device.path", "api.v4l2.path", "device.serial",
                                   "device.string",   "udev.id",     "node.name",     "object.path"};

// Pairs what callers see with a held device reference, so createElement can still build an element
// after the monitor's own list has been freed.
struct Entry {
    MediaDeviceInfo info;
    GstRef<GstDevice> device;
};

// Classes are checked in this order, so a device claiming both Video/Source and Audio/Source
// counts as a camera. A device matching none of the three is skipped by listDevices.
std::optional<MediaDeviceKind> kindOf(GstDevice *device)
{
    if (gst_device_has_classes(device, "Video/Source"))
        return MediaDeviceKind::VideoInput;
    if (gst_device_has_classes(device, "Audio/Source"))
        return MediaDeviceKind::AudioInput;
    if (gst_device_has_classes(device, "Audio/Sink"))
        return MediaDeviceKind::AudioOutput;
    return std::nullopt;
}

// The id is derived from the device class, the display name and whichever stable properties the
// device has, in kStableKeys order. A missing name or class becomes an empty string. The entry
// holds its own reference because the caller frees the monitor's list.
Entry describe(GstDevice *device, MediaDeviceKind kind)
{
    gchar *name = gst_device_get_display_name(device);
    gchar *klass = gst_device_get_device_class(device);
    const QString label = QString::fromUtf8(name ? name : "");
    const QString deviceClass = QString::fromUtf8(klass ? klass : "");
    g_free(name);
    g_free(klass);
    QList<QPair<QString, QString>> props;
    if (GstStructure *s = gst_device_get_properties(device)) {
        for (const char *key : kStableKeys) {
            if (const gchar *v = gst_structure_get_string(s, key))
                props << qMakePair(QString::fromLatin1(key), QString::fromUtf8(v));
        }
        gst_structure_free(s);
    }
    return Entry{{MediaDeviceMonitor::stableDeviceId(deviceClass, label, props), label, kind},
                 GstRef<GstDevice>::ref(device)};
}

// Keeps the monitor's order. refresh compares position by position, so a reordering alone counts
// as a change.
QList<Entry> listDevices(GstDeviceMonitor *monitor)
{
    QList<Entry> out;
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *l = devices; l; l = l->next) {
        auto *device = GST_DEVICE(l->data);
        if (const auto kind = kindOf(device))
            out << describe(device, *kind);
    }
    g_list_free_full(devices, gst_object_unref);
    return out;
}

} // namespace

// Shared so the worker job in start() can hold it through its own pointer.
struct GstDeviceList::Private {
    std::shared_ptr<UiMailbox> mailbox;
    GstDeviceMonitor *monitor = nullptr; // lives as long as the process
    bool started = false;
    // Set while a start() is in flight. devicesChanged is emitted on both success and failure, so
    // callers waiting on it always wake.
    bool starting = false;
    QList<Entry> entries;
};

GstDeviceList &GstDeviceList::instance()
{
    // Never destroyed: GStreamer may call into it until the process ends.
    static GstDeviceList *monitor = new GstDeviceList;
    return *monitor;
}

GstDeviceList::GstDeviceList() : m_d(std::make_shared<Private>()) { m_d->mailbox = std::make_shared<UiMailbox>(this); }

bool GstDeviceList::isStarted() const { return m_d->started; }

QCoro::Task<> GstDeviceList::start()
{
    // A later caller waits for the first one to finish and then rechecks. If the first failed,
    // both flags are false again, so this caller starts over itself.
    while (m_d->starting)
        co_await nextEmission(this, &GstDeviceList::devicesChanged);
    if (m_d->started)
        co_return;
    m_d->starting = true;
    std::shared_ptr<Private> p = m_d;
    try {
        co_await ensureGstreamerAsync();
        // Starting probes every provider (the sound server, video4linux), which may take a while.
        // Temporaries of an awaited expression are not safe with this compiler: the job comes first.
        QFuture<QList<Entry>> starting = QtConcurrent::run([p] {
            p->monitor = gst_device_monitor_new();
            gst_device_monitor_add_filter(p->monitor, "Video/Source", nullptr);
            gst_device_monitor_add_filter(p->monitor, "Audio/Source", nullptr);
            gst_device_monitor_add_filter(p->monitor, "Audio/Sink", nullptr);
            GstBus *bus = gst_device_monitor_get_bus(p->monitor);
            // Weak, so messages arriving after the mailbox is gone do nothing. The posted call
            // goes through instance() rather than a captured pointer.
            std::weak_ptr<UiMailbox> box = p->mailbox;
            handleBusMessages(bus, [box](GstMessage *message) {
                const auto type = GST_MESSAGE_TYPE(message);
                if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED ||
                    type == GST_MESSAGE_DEVICE_CHANGED) {
                    if (const auto b = box.lock())
                        b->post([] { GstDeviceList::instance().refresh(); });
                }
            });
            gst_object_unref(bus);
            // A failed start only warns: the listing below may then be empty, and start() still
            // succeeds.
            if (!gst_device_monitor_start(p->monitor))
                qWarning().noquote() << "[MediaDeviceMonitor] no device provider started";
            return listDevices(p->monitor);
        });
        p->entries = co_await starting;
    } catch (...) {
        p->starting = false;
        emit devicesChanged();
        throw;
    }
    p->started = true;
    p->starting = false;
    qDebug().noquote() << "[MediaDeviceMonitor] started with" << p->entries.size() << "devices";
    emit devicesChanged();
}

// Does nothing until start() has created the monitor. Example: the same three devices in the same
// order emit nothing; unplugging one compares 2 against 3 and emits.
void GstDeviceList::refresh()
{
    if (!m_d->monitor)
        return;
    QList<Entry> now = listDevices(m_d->monitor);
    bool same = now.size() == m_d->entries.size();
    for (qsizetype i = 0; same && i < now.size(); ++i)
        same = now[i].info == m_d->entries[i].info;
    m_d->entries = std::move(now);
    if (!same)
        emit devicesChanged();
}

QList<MediaDeviceInfo> GstDeviceList::devices() const
{
    QList<MediaDeviceInfo> out;
    for (const Entry &e : m_d->entries)
        out << e.info;
    return out;
}

QList<MediaDeviceInfo> GstDeviceList::devicesOfKind(MediaDeviceKind kind) const
{
    QList<MediaDeviceInfo> out;
    for (const Entry &e : m_d->entries)
        if (e.info.kind == kind)
            out << e.info;
    return out;
}

// The first entry with a matching id is used. The result is null if no entry matches or the device
// builds no element.
GstElement *GstDeviceList::createElement(const QString &deviceId) const
{
    for (const Entry &e : m_d->entries)
        if (e.info.deviceId == deviceId)
            return gst_device_create_element(e.device.get(), nullptr);
    return nullptr;
}

} // namespace velto
