#include "platform/media/media_providers.h"

#include "platform/media/gst_media_engine.h"

namespace velto {

std::shared_ptr<MediaSettings> mediaSettingsProvider(AppContainer &c)
{
    return c.get(mediaSettingsProviderKey, [] { return std::make_shared<MediaSettings>(defaultMediaSettings()); });
}

std::shared_ptr<MediaEngine> mediaEngineProvider(AppContainer &c)
{
    return c.get(mediaEngineProviderKey, [&c]() -> std::shared_ptr<MediaEngine> {
        return std::make_shared<GstMediaEngine>(*mediaSettingsProvider(c));
    });
}

} // namespace velto
