#pragma once
// The media layer's providers: its settings (the build's STUN server; tests name
// their own audio output and ICE addresses) and the engine over them.
#include "foundation/app_container.h"
#include "platform/media/media_types.h"

#include <memory>

namespace velto {

class MediaDeviceMonitor;
class MediaEngine;

VELTO_PROVIDER_KEY(mediaSettingsProvider, MediaSettings);
std::shared_ptr<MediaSettings> mediaSettingsProvider(AppContainer &c);

// The process's one device monitor (see media_device_monitor.h); reading it starts nothing.
VELTO_PROVIDER_KEY(mediaDeviceMonitorProvider, MediaDeviceMonitor);
std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c);

// Building the engine starts nothing (GStreamer starts on first use).
VELTO_PROVIDER_KEY(mediaEngineProvider, MediaEngine);
std::shared_ptr<MediaEngine> mediaEngineProvider(AppContainer &c);

} // namespace velto
