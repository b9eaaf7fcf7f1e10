// Letters, against the in-process fake service on 127.0.0.1:
//   BM_VoiceListenToFirstAudio  from the listen answer of a 30-second voice letter to its
//                               first decoded audio at the output, streamed from the
//                               playback address by the program's player (aim < 300 ms)
//   BM_FrostFrame               one frame of the frosted reveal of a 140-character glass
//                               letter at the blur's start, from the cached text picture
//                               (aim < 8 ms, so the 800 ms clearing keeps every frame)
#include "letters/letters_providers.h"
#include "letters/ui/frosted_glass_layer.h"
#include "letters/voice_letters_api_service.h"
#include "messaging/media_api_service.h"
#include "platform/media/audio_player.h"
#include "platform/media/media_module.h"
#include "platform/media/media_types.h"

#include "bench_support.h"
#include "fake_account.h"
#include "fake_service.h"
#include "gst_test_media.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <gst/gst.h>

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

using namespace velto;
using namespace velto::test;

namespace {

constexpr const char *kBenchOutput = "letters-bench";

// 30 s of tone encoded as the recorder encodes a take (AAC-LC in MPEG-4).
QByteArray thirtySecondTake()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.m4a"));
    GError *error = nullptr;
    const QByteArray description =
        "audiotestsrc num-buffers=1292 samplesperbuffer=1024 freq=440 ! audio/x-raw,rate=44100,channels=2 ! "
        "audioconvert ! voaacenc bitrate=128000 ! aacparse ! mp4mux ! filesink location=" +
        path.toUtf8();
    GstElement *pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return {};
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *end =
        gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool finished = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QFile file(path);
    if (!finished || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void BM_VoiceListenToFirstAudio(benchmark::State &state)
{
    FakeService service;
    if (!service.start()) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    installAllFakeRoutes(service);
    bench::awaitVoid(ensureGstreamerAsync());
    TestMediaDevices::install();
    const QByteArray take = thirtySecondTake();
    if (take.isEmpty()) {
        state.SkipWithError("the 30 s take could not be encoded");
        return;
    }
    const AuthSessionFacade alice(loginWithToken("alice", addAccountWithToken(service, QStringLiteral("alice"))));
    const AuthSessionFacade bob(loginWithToken("bob", addAccountWithToken(service, QStringLiteral("bob"))));
    const QString mediaId = bench::await(MediaApiService(alice, mediaRestOptions(service.apiBase()))
                                             .uploadMedia(take, false, QStringLiteral("audio/aac")))
                                .mediaId;
    const VoiceLettersApiService author(alice, voiceLettersRestOptions(service.apiBase()));
    const VoiceLettersApiService listener(bob, voiceLettersRestOptions(service.apiBase()));
    MediaSettings settings = defaultMediaSettings();
    settings.audioOutput = TestAudioOutputs::description(QLatin1String(kBenchOutput));
    for (auto _ : state) {
        ThrowVoiceLetter draft;
        draft.mediaObjectId = mediaId;
        draft.durationMs = 30000;
        const VoiceLetter letter = bench::await(author.throwLetter(draft));
        const VoiceLetterListenResult heard = bench::await(listener.listen(letter.letterId));
        TestAudioOutputs::reset(QLatin1String(kBenchOutput));
        AudioPlayer player(settings);
        QElapsedTimer timer;
        timer.start();
        bench::awaitVoid(player.playStream(QUrl(heard.playbackUrl)));
        while (TestAudioOutputs::samplesPlayed(QLatin1String(kBenchOutput)) == 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        player.stop();
        if (TestAudioOutputs::samplesPlayed(QLatin1String(kBenchOutput)) == 0) {
            state.SkipWithError("no audio was decoded");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_VoiceListenToFirstAudio)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrostFrame(benchmark::State &state)
{
    // The view's letter text: 140 units of Hangul, wrapped in the card's width.
    QString body;
    while (body.size() < 140)
        body += QStringLiteral("오늘 바다가 참 잔잔했어요 ");
    body.truncate(140);
    QLabel text(QStringLiteral("\"") + body + QStringLiteral("\""));
    text.setWordWrap(true);
    QFont font = text.font();
    font.setPixelSize(17); // the view's large body text
    text.setFont(font);
    text.resize(432, text.heightForWidth(432));
    // The layer's cached picture of the text, made once before the clearing starts.
    QImage picture(text.size() * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    text.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrostedGlassLayer::blurred(picture, FrostedGlassLayer::kStartSigma));
    state.counters["picture_px"] = double(picture.width()) * picture.height();
}
BENCHMARK(BM_FrostFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
