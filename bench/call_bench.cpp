// One-to-one video calls between two clients in this process, through the fake
// service on 127.0.0.1 with in-process cameras and microphones:
//   BM_CallSetUp     time from placeCall, and from accept, to the first remote frame on
//                    each side (the iteration time is the later of the two sides from
//                    placeCall; medians over the iterations are reported as counters)
//   BM_SteadyCall    CPU per second per peer of a running 640x480, 30 fps call, and the
//                    frames each side receives per second
//   BM_CandidateFlood the same set-up while 10,000 made-up candidates for the call reach
//                    the callee as it rings: accept to the answer sent and to the first
//                    remote frame on both sides
#include "calls/call_providers.h"
#include "calls/call_service.h"
#include "calls/call_candidate.h"
#include "calls/call_events.h"
#include "foundation/foundation_providers.h"
#include "foundation/task_helper.h"
#include "platform/media/media_module.h"
#include "platform/media/video_renderer.h"

#include "bench_support.h"
#include "fake_calls.h"
#include "two_client_media.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>

using namespace velto;
using namespace velto::test;

namespace {

using bench::median;
using bench::processCpuSeconds;
using bench::spinFor;
using bench::testDeviceId;
using bench::waitFor;

struct World : bench::TwoClients {
    std::unique_ptr<AppContainer> caller(const QString &name)
    {
        // A space of its own: an offer rings only for a member of the conversation's list.
        auto c = client(name, [&](AuthSession &session) {
            session.spaceId = QStringLiteral("sp-") + name;
            service.state<FakeAccounts>().byId(name)->spaceId = session.spaceId;
        });
        if (c)
            callServiceProvider(*c)->setSelectedDeviceId(testDeviceId(name + QStringLiteral(" cam")));
        return c;
    }

    World()
    {
        if (!startDevicesAndService())
            return;
        addCallConversation(service, QStringLiteral("chat-ab"), {QStringLiteral("alice"), QStringLiteral("bob")});
        alice = caller(QStringLiteral("alice"));
        bob = caller(QStringLiteral("bob"));
        ready = alice && bob;
    }

    std::shared_ptr<CallService> calls(AppContainer &c) { return callServiceProvider(c); }
};

World &world()
{
    static World *w = new World;
    return *w;
}

struct SetUpTimes {
    double placeToAliceFrame = 0;
    double placeToBobFrame = 0;
    double acceptToAliceFrame = 0;
    double acceptToBobFrame = 0;
    double acceptToAnswer = 0; // until the relay passed Bob's answer on
};

// Places one call and lets Bob accept as soon as it rings (after `onRing` with the
// call's id, when given); false when it did not connect.
bool oneCall(World &w, SetUpTimes *times, const std::function<void(const QString &)> &onRing = {})
{
    const auto a = w.calls(*w.alice);
    const auto b = w.calls(*w.bob);
    QElapsedTimer clock;
    qint64 accepted = -1, answered = -1, aliceFrame = -1, bobFrame = -1;
    const quint64 aliceShown = a->remoteRenderer().framesShown();
    const quint64 bobShown = b->remoteRenderer().framesShown();
    const qsizetype answers = w.service.state<FakeCalls>().relayedOfType(QStringLiteral("answer")).size();
    auto ringing = QObject::connect(&b->state(), &ChangeNotifier::changed, &b->state(), [&] {
        if (accepted < 0 && b->current().phase == CallPhase::incomingRinging) {
            if (onRing)
                onRing(*b->current().callId);
            accepted = clock.nsecsElapsed();
            detach(b->accept());
        }
    });
    clock.start();
    detach(a->placeCall(QStringLiteral("video"), QStringLiteral("chat-ab")));
    const bool ok = waitFor(
        [&] {
            if (answered < 0 && w.service.state<FakeCalls>().relayedOfType(QStringLiteral("answer")).size() > answers)
                answered = clock.nsecsElapsed();
            if (aliceFrame < 0 && a->remoteRenderer().framesShown() > aliceShown &&
                !a->remoteRenderer().frame().isNull())
                aliceFrame = clock.nsecsElapsed();
            if (bobFrame < 0 && b->remoteRenderer().framesShown() > bobShown && !b->remoteRenderer().frame().isNull())
                bobFrame = clock.nsecsElapsed();
            return answered >= 0 && aliceFrame >= 0 && bobFrame >= 0;
        },
        15000);
    QObject::disconnect(ringing);
    if (!ok)
        std::fprintf(stderr, "call: alice %s, bob %s, frames %d/%d\n", qPrintable(callPhaseName(a->current().phase)),
                     qPrintable(callPhaseName(b->current().phase)), int(aliceFrame >= 0), int(bobFrame >= 0));
    if (ok && times) {
        times->placeToAliceFrame = double(aliceFrame) / 1e9;
        times->placeToBobFrame = double(bobFrame) / 1e9;
        times->acceptToAliceFrame = double(aliceFrame - accepted) / 1e9;
        times->acceptToBobFrame = double(bobFrame - accepted) / 1e9;
        times->acceptToAnswer = double(answered - accepted) / 1e9;
    }
    return ok;
}

// Ten thousand host candidates of made-up addresses for one call, as the relay would
// bring them from the caller.
void floodCandidates(World &w, const QString &callId)
{
    for (int i = 0; i < 10'000; ++i) {
        const QString line = QStringLiteral("candidate:%1 1 udp 2122260223 10.%2.%3.%4 %5 typ host")
                                 .arg(1000 + i)
                                 .arg((i >> 16) & 0xff)
                                 .arg((i >> 8) & 0xff)
                                 .arg(i & 0xff)
                                 .arg(20000 + i % 40000);
        const Json payload{{"call_id", ss(callId)},
                           {"signal_type", "ice_candidate"},
                           {"conversation_id", "chat-ab"},
                           {"ice_candidate", ss(candidateJson({line, QStringLiteral("0"), 0}))}};
        w.service.pushToAccount(QStringLiteral("bob"), w.service.wsFrame(QStringLiteral("call_signal"), payload));
    }
}

void hangUp(World &w)
{
    w.calls(*w.alice)->hangUp();
    waitFor([&] { return w.calls(*w.bob)->current().phase == CallPhase::ended && liveMediaPipelines() == 0; }, 5000);
    spinFor(100);
}

void BM_CallSetUp(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    std::vector<double> place, accept;
    for (auto _ : state) {
        SetUpTimes t;
        if (!oneCall(w, &t)) {
            state.SkipWithError("the call did not reach first frames");
            hangUp(w);
            return;
        }
        state.SetIterationTime(std::max(t.placeToAliceFrame, t.placeToBobFrame));
        place.push_back(t.placeToAliceFrame);
        place.push_back(t.placeToBobFrame);
        accept.push_back(t.acceptToAliceFrame);
        accept.push_back(t.acceptToBobFrame);
        state.PauseTiming();
        hangUp(w);
        state.ResumeTiming();
    }
    state.counters["place_to_first_frame_median_ms"] = median(place) * 1000;
    state.counters["accept_to_first_frame_median_ms"] = median(accept) * 1000;
    state.counters["place_to_first_frame_max_ms"] = *std::max_element(place.begin(), place.end()) * 1000;
}
BENCHMARK(BM_CallSetUp)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CandidateFlood(benchmark::State &state)
{
    World &w = world();
    if (!w.ready) {
        state.SkipWithError("the clients did not connect");
        return;
    }
    std::vector<double> toAnswer, toFrames;
    for (auto _ : state) {
        SetUpTimes t;
        if (!oneCall(w, &t, [&w](const QString &callId) { floodCandidates(w, callId); })) {
            state.SkipWithError("the flooded call did not reach first frames");
            hangUp(w);
            return;
        }
        const double frames = std::max(t.acceptToAliceFrame, t.acceptToBobFrame);
        state.SetIterationTime(frames);
        toAnswer.push_back(t.acceptToAnswer);
        toFrames.push_back(frames);
        state.PauseTiming();
        hangUp(w);
        state.ResumeTiming();
    }
    state.counters["accept_to_answer_median_ms"] = median(toAnswer) * 1000;
    state.counters["accept_to_first_frames_median_ms"] = median(toFrames) * 1000;
}
BENCHMARK(BM_CandidateFlood)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SteadyCall(benchmark::State &state)
{
    World &w = world();
    if (!w.ready || !oneCall(w, nullptr)) {
        state.SkipWithError("the call did not connect");
        return;
    }
    spinFor(2000); // past the start: encoders and jitter buffers settled
    const auto a = w.calls(*w.alice);
    const auto b = w.calls(*w.bob);
    double cpu = 0, seconds = 0;
    quint64 aliceFrames = 0, bobFrames = 0;
    for (auto _ : state) {
        const quint64 a0 = a->remoteRenderer().framesShown(), b0 = b->remoteRenderer().framesShown();
        const double c0 = processCpuSeconds();
        QElapsedTimer t;
        t.start();
        spinFor(5000);
        seconds += double(t.nsecsElapsed()) / 1e9;
        cpu += processCpuSeconds() - c0;
        aliceFrames += a->remoteRenderer().framesShown() - a0;
        bobFrames += b->remoteRenderer().framesShown() - b0;
    }
    // Both peers (and the fake service) share this process: half of it is one peer's.
    state.counters["cpu_percent_per_peer"] = cpu / seconds / 2 * 100;
    state.counters["cpu_percent_process"] = cpu / seconds * 100;
    state.counters["alice_frames_per_s"] = double(aliceFrames) / seconds;
    state.counters["bob_frames_per_s"] = double(bobFrames) / seconds;
    hangUp(w);
}
BENCHMARK(BM_SteadyCall)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks<QApplication>(argc, argv); }
