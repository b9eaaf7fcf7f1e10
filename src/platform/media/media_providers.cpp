#include "platform/media/media_providers.h"

#include "platform/media/media_device_monitor.h"
#include "platform/media/module_media_engine.h"

namespace velto {

std::shared_ptr<MediaSettings> mediaSettingsProvider(AppContainer &c)
{
    return c.get(mediaSettingsProviderKey, [] { return std::make_shared<MediaSettings>(defaultMediaSettings()); });
}

std::shared_ptr<MediaDeviceMonitor> mediaDeviceMonitorProvider(AppContainer &c)
{
    return c.get(mediaDeviceMonitorProviderKey, [] {
        // Not owned: the process's monitor outlives every container (the media
        // module may call into it until the process ends).
        return std::shared_ptr<MediaDeviceMonitor>(&MediaDeviceMonitor::instance(), [](MediaDeviceMonitor *) {});
    });
}

std::shared_ptr<MediaEngine> mediaEngineProvider(AppContainer &c)
{
    return c.get(mediaEngineProviderKey, [&c]() -> std::shared_ptr<MediaEngine> {
        return std::make_shared<ModuleMediaEngine>(*mediaSettingsProvider(c), mediaDeviceMonitorProvider(c));
    });
}

} // namespace velto
