#pragma once
// What the call service and the match service do alike with local media.
#include "calls/call_state.h"
#include "platform/media/media_engine.h"

#include <QList>
#include <memory>

namespace velto {

// Stops every track and the stream itself; a failure in this is of no use to anyone.
void stopLocalStream(const std::shared_ptr<MediaStream> &stream);
// The cameras among the devices, each with its label rule.
QList<MediaDeviceItem> camerasOf(const QList<MediaDeviceInfo> &devices);

} // namespace velto
