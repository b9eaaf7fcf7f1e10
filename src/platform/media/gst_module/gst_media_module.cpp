// The media module's entry point: the one symbol the program looks up in it.
#include "platform/media/gst_module/gst_audio_player.h"
#include "platform/media/gst_module/gst_audio_recorder.h"
#include "platform/media/gst_module/gst_device_list.h"
#include "platform/media/gst_module/gst_media_engine.h"
#include "platform/media/gst_module/gst_support.h"
#include "platform/media/media_module.h"

namespace velto {

namespace {

class GstMediaModule final : public MediaModule {
public:
    void ensureStarted() override { ensureGstreamer(); }
    QCoro::Task<> ensureStartedAsync() override { co_await ensureGstreamerAsync(); }
    bool started() const override { return gstreamerStarted(); }
    int livePipelines() const override { return liveMediaPipelines(); }
    DeviceListBackend &deviceList() override { return GstDeviceList::instance(); }

    std::unique_ptr<AudioPlayerBackend> createAudioPlayer(MediaSettings settings) override
    {
        return std::make_unique<GstAudioPlayer>(std::move(settings));
    }

    std::unique_ptr<AudioRecorderBackend> createAudioRecorder(MediaSettings settings) override
    {
        return std::make_unique<GstAudioRecorder>(std::move(settings), GstDeviceList::instance());
    }

    std::shared_ptr<MediaEngine> createEngine(MediaSettings settings) override
    {
        // Not owned: the process's list outlives every engine.
        const std::shared_ptr<GstDeviceList> list(&GstDeviceList::instance(), [](GstDeviceList *) {});
        return std::make_shared<GstMediaEngine>(std::move(settings), list);
    }
};

} // namespace

} // namespace velto

extern "C" __attribute__((visibility("default"))) velto::MediaModule *velto_media_module_v1()
{
    // Never destroyed: the module stays open for the process.
    static auto *module = new velto::GstMediaModule;
    return module;
}
