#include "platform/media/media_module.h"

#include "platform/on_demand_module.h"

namespace velto {

namespace {

constexpr const char *kMediaModuleFile = "libvelto_media_gst.so";

// Never closed: GStreamer keeps threads and callbacks into the module until the
// process ends.
OnDemandModule<MediaModule> &mediaModule()
{
    static OnDemandModule<MediaModule> module("media module", VELTO_MEDIA_MODULE_ENTRY, kMediaModuleFile, "Media");
    return module;
}

} // namespace

QString MediaModule::defaultFile() { return QLatin1String(kMediaModuleFile); }

MediaModule &MediaModule::shared() { return mediaModule().shared(); }

MediaModule *MediaModule::loaded() { return mediaModule().loaded(); }

void MediaModule::setFile(const QString &file) { mediaModule().setFile(file); }

bool gstreamerStarted()
{
    MediaModule *m = MediaModule::loaded();
    return m && m->started();
}

int liveMediaPipelines()
{
    MediaModule *m = MediaModule::loaded();
    return m ? m->livePipelines() : 0;
}

void ensureGstreamer() { MediaModule::shared().ensureStarted(); }

QCoro::Task<> ensureGstreamerAsync() { co_await MediaModule::shared().ensureStartedAsync(); }

} // namespace velto
