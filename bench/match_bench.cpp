// Random matching between two clients in this process, through the fake pool on
// 127.0.0.1 with in-process cameras and microphones, and the presence check's own
// costs with models made up in code:
//   BM_MatchSetUp       from Bob's entry (Alice waits in the pool) to the first remote
//                       frame on both sides; the median of the iterations as a counter
//   BM_SteadyMatch      CPU per second per peer of a connected video match
//   BM_FramePreparation one 1280x720 RGBA frame to the three model inputs, plus the
//                       decode of the face model's 896 anchors
//   BM_CheckUiStall     the longest gap of the UI thread's event loop while a
//                       three-frame check runs (models that each block for 30 ms)
#include "calls/call_events.h"
#include "calls/call_providers.h"
#include "calls/match_service.h"
#include "calls/presence_check.h"
#include "platform/media/media_module.h"

#include "bench_support.h"
#include "fake_match.h"
#include "synthetic_presence.h"
#include "two_client_media.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <thread>

using namespace velto;
using namespace velto::test;

namespace {

using bench::median;
using bench::processCpuSeconds;
using bench::spinFor;
using bench::testDeviceId;
using bench::waitFor;

struct Pool : bench::TwoClients {
    std::unique_ptr<AppContainer> entrant(const QString &name)
    {
        auto c = client(name, [&](AuthSession &) { service.state<FakeAccounts>().byId(name)->ageVerified18 = true; });
        if (c)
            matchServiceProvider(*c)->setSelectedDeviceId(testDeviceId(name + QStringLiteral(" cam")));
        return c;
    }

    Pool()
    {
        if (!startDevicesAndService())
            return;
        service.state<FakeMatch>().turnUrls.clear();
        alice = entrant(QStringLiteral("alice"));
        bob = entrant(QStringLiteral("bob"));
        ready = alice && bob;
    }

    std::shared_ptr<MatchService> match(AppContainer &c) { return matchServiceProvider(c); }

    // Alice waits, Bob enters: seconds from Bob's entry to each side's first remote
    // frame; false when they did not get there.
    bool meet(double *aliceFrame, double *bobFrame)
    {
        const auto a = match(*alice);
        const auto b = match(*bob);
        const quint64 aliceShown = a->remoteRenderer().framesShown();
        const quint64 bobShown = b->remoteRenderer().framesShown();
        bench::awaitVoid(a->enter(QStringLiteral("video")));
        QElapsedTimer clock;
        clock.start();
        qint64 aliceAt = -1, bobAt = -1;
        bench::awaitVoid(b->enter(QStringLiteral("video")));
        const bool ok = waitFor(
            [&] {
                if (aliceAt < 0 && a->remoteRenderer().framesShown() > aliceShown &&
                    !a->remoteRenderer().frame().isNull())
                    aliceAt = clock.nsecsElapsed();
                if (bobAt < 0 && b->remoteRenderer().framesShown() > bobShown && !b->remoteRenderer().frame().isNull())
                    bobAt = clock.nsecsElapsed();
                return aliceAt >= 0 && bobAt >= 0;
            },
            15000);
        if (ok && aliceFrame && bobFrame) {
            *aliceFrame = double(aliceAt) / 1e9;
            *bobFrame = double(bobAt) / 1e9;
        }
        return ok;
    }

    void part()
    {
        for (AppContainer *c : {alice.get(), bob.get()}) {
            bench::awaitVoid(match(*c)->leave());
            match(*c)->resetToIdle();
        }
        waitFor([] { return liveMediaPipelines() == 0; }, 5000);
        spinFor(100);
    }
};

Pool &pool()
{
    static Pool *p = new Pool;
    return *p;
}

void BM_MatchSetUp(benchmark::State &state)
{
    Pool &p = pool();
    if (!p.ready) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        double a = 0, b = 0;
        if (!p.meet(&a, &b)) {
            state.SkipWithError("the match did not reach first frames");
            p.part();
            return;
        }
        state.SetIterationTime(std::max(a, b));
        frames.push_back(std::max(a, b));
        state.PauseTiming();
        p.part();
        state.ResumeTiming();
    }
    state.counters["entry_to_first_frames_median_ms"] = median(frames) * 1000;
    state.counters["entry_to_first_frames_max_ms"] = *std::max_element(frames.begin(), frames.end()) * 1000;
}
BENCHMARK(BM_MatchSetUp)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SteadyMatch(benchmark::State &state)
{
    Pool &p = pool();
    if (!p.ready || !p.meet(nullptr, nullptr)) {
        state.SkipWithError("the match did not connect");
        return;
    }
    spinFor(2000); // past the start: encoders and jitter buffers settled
    double cpu = 0, seconds = 0;
    for (auto _ : state) {
        const double c0 = processCpuSeconds();
        QElapsedTimer t;
        t.start();
        spinFor(5000);
        seconds += double(t.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - c0;
    }
    // Both peers (and the fake service) share this process: half of it is one peer's.
    state.counters["cpu_percent_per_peer"] = cpu / seconds / 2 * 100;
    state.counters["cpu_percent_process"] = cpu / seconds * 100;
    p.part();
}
BENCHMARK(BM_SteadyMatch)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FramePreparation(benchmark::State &state)
{
    QImage frame(1280, 720, QImage::Format_RGBA8888);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256));
    const uchar *rgba = frame.constBits();
    // Face model outputs with a face at anchor 300.
    std::vector<float> boxes(896 * 16, 0.0F), scores(896, -10.0F);
    boxes[300 * 16 + 2] = boxes[300 * 16 + 3] = 40;
    scores[300] = 4;
    for (auto _ : state) {
        std::vector<float> face = presence::faceInput(rgba, 1280, 720);
        const std::optional<presence::FaceBox> box = presence::bestFace(boxes, scores, 1280, 720);
        const double age = 1.6 * box->side, pad = 2.7 * box->side;
        std::vector<float> ageIn =
            presence::cropResizeNormalized(rgba, 1280, 720, {0.485F, 0.456F, 0.406F}, 224, age, age, box->cx - age / 2,
                                           box->cy - age / 2, {0.229F, 0.224F, 0.225F});
        std::vector<float> padIn = presence::cropResizeNormalized(rgba, 1280, 720, {0, 0, 0}, 80, pad, pad,
                                                                  box->cx - pad / 2, box->cy - pad / 2, {1, 1, 1});
        benchmark::DoNotOptimize(face.data());
        benchmark::DoNotOptimize(ageIn.data());
        benchmark::DoNotOptimize(padIn.data());
    }
}
BENCHMARK(BM_FramePreparation)->Unit(benchmark::kMillisecond);

void BM_CheckUiStall(benchmark::State &state)
{
    // Each model run blocks its thread for 30 ms, as a real model would.
    class SlowModel final : public TensorInterpreter {
    public:
        explicit SlowModel(std::unique_ptr<TensorInterpreter> inner) : m_inner(std::move(inner)) {}
        std::vector<TensorShape> outputShapes() const override { return m_inner->outputShapes(); }
        void run(const std::vector<float> &in, const std::vector<std::pair<int, std::vector<float> *>> &out) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            m_inner->run(in, out);
        }

    private:
        std::unique_ptr<TensorInterpreter> m_inner;
    };
    class SlowLoader final : public TensorInterpreterLoader {
    public:
        SyntheticLoader inner;
        std::unique_ptr<TensorInterpreter> load(const QString &path) override
        {
            return std::make_unique<SlowModel>(inner.load(path));
        }
    };
    auto loader = std::make_shared<SlowLoader>();
    const QImage picture = SyntheticLoader::frame(120, {1280, 720});
    std::vector<double> stalls;
    for (auto _ : state) {
        auto controller = std::make_shared<PresenceCheckController>(PresenceCheckConfig{}, [loader] {
            return PresenceFramePipeline::tryLoad(*loader, QStringLiteral("/models"));
        });
        QElapsedTimer gap;
        gap.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        tick.start();
        const std::optional<PresenceCheckResult> r =
            bench::await(controller->evaluate([&picture] { return QImage(picture); }));
        tick.stop();
        if (!r) {
            state.SkipWithError("the check gave no result");
            return;
        }
        stalls.push_back(double(longest) / 1e6);
        state.SetIterationTime(double(longest) / 1e9);
    }
    state.counters["longest_ui_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
}
BENCHMARK(BM_CheckUiStall)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
