/*
 * Local-media helpers: stopping a stream swallows every failure, and the cameras are the video
 * inputs, in the order the devices came.
 */
#include "calls/call_media.h"

namespace velto {

void stopLocalStream(const std::shared_ptr<MediaStream> &stream)
{
    if (!stream)
        return;
    for (const auto &track : stream->tracks()) {
        try {
            track->stop();
        } catch (...) {
        }
    }
    // Each track's stop is guarded on its own, so a track that throws still lets the remaining
    // tracks and the stream stop.
    try {
        stream->stop();
    } catch (...) {
    }
}

QList<MediaDeviceItem> camerasOf(const QList<MediaDeviceInfo> &devices)
{
    QList<MediaDeviceItem> cameras;
    for (const MediaDeviceInfo &d : devices)
        if (d.kind == MediaDeviceKind::VideoInput)
            cameras << MediaDeviceItem::fromDevice(d);
    return cameras;
}

} // namespace velto
