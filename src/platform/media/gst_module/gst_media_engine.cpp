/*
 * Puts MediaEngine on GStreamer. getUserMedia opens a local stream on the shared device list,
 * createPeerConnection builds a GstPeerConnection once GStreamer is ready, and enumerateDevices
 * starts the device list before reading it. The list's devicesChanged is forwarded as the engine's
 * own signal.
 */
#include "platform/media/gst_module/gst_media_engine.h"

#include "platform/media/gst_module/gst_local_media.h"
#include "platform/media/gst_module/gst_peer_connection.h"
#include "platform/media/gst_module/gst_device_list.h"

namespace velto {

GstMediaEngine::GstMediaEngine(MediaSettings settings, std::shared_ptr<GstDeviceList> monitor, QObject *parent)
    : MediaEngine(parent), m_settings(std::move(settings)), m_monitor(std::move(monitor))
{
    // Connecting starts nothing; the monitor reports only once something started it.
    connect(m_monitor.get(), &GstDeviceList::devicesChanged, this, &MediaEngine::devicesChanged);
}

QCoro::Task<std::shared_ptr<MediaStream>> GstMediaEngine::getUserMedia(MediaConstraints constraints)
{
    co_return co_await GstLocalMediaStream::open(std::move(constraints), m_settings, m_monitor);
}

QCoro::Task<std::shared_ptr<PeerConnection>> GstMediaEngine::createPeerConnection(PeerConnectionConfig config)
{
    // Copied before the await, so the connection gets the settings as they were at the call.
    const MediaSettings settings = m_settings;
    co_await ensureGstreamerAsync();
    // Deleted later: a connection may be dropped from inside one of its own signals.
    co_return std::shared_ptr<PeerConnection>(new GstPeerConnection(std::move(config), settings),
                                              [](PeerConnection *pc) {
                                                  // close() runs at once; only the deletion waits for
                                                  // the event loop.
                                                  pc->close();
                                                  pc->deleteLater();
                                              });
}

QCoro::Task<QList<MediaDeviceInfo>> GstMediaEngine::enumerateDevices()
{
    // The local copy keeps the list alive across the await.
    const std::shared_ptr<GstDeviceList> monitor = m_monitor;
    co_await monitor->start();
    co_return monitor->devices();
}

} // namespace velto
