// Websocket throughput: incoming frames parsed and published on their streams, and
// the cost of one outgoing envelope.
#include "ai/agent_events.h"
#include "calls/call_events.h"
#include "conversation/conversation_events.h"
#include "foundation/clock.h"
#include "foundation/ws_client.h"
#include "foundation/ws_envelope.h"
#include "rooms/room_events.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

// A realistic mix: typing and delivery hints dominate, then room traffic, call
// signalling, agent progress, matching and pongs.
const QStringList &frameMix()
{
    static const QStringList frames = {
        QStringLiteral(
            R"({"type":"typing","envelope_version":"1","seq":101,"timestamp":"2026-01-01T00:00:00.000Z","payload":{"conversation_id":"3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90","is_typing":true,"device_id":"dev-8c1f"}})"),
        QStringLiteral(
            R"({"type":"message_delivered","envelope_version":"1","seq":102,"timestamp":"2026-01-01T00:00:00.010Z","payload":{"conversation_id":"3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90","seq":4711,"message_id":"m-0a9d","recipient_device_id":"dev-8c1f","delivered_at":"2026-01-01T00:00:00Z"}})"),
        QStringLiteral(
            R"({"type":"room_fanout","envelope_version":"1","seq":103,"timestamp":"2026-01-01T00:00:00.020Z","payload":{"room_id":"room-77","message_id":"rm-1203","seq":4712,"sender_space_id":"sp-19","trust_label":"verified","msg_type":"text","content":"7JWI64WV7ZWY7IS47JqULCDsmKTripjrj4Qg7KKL7J2AIO2VmOujqCDrkJjshLjsmpQh","created_at":"2026-01-01T00:00:00Z","sender_label":"별빛-12"}})"),
        QStringLiteral(
            R"({"type":"typing","envelope_version":"1","seq":104,"timestamp":"2026-01-01T00:00:00.030Z","payload":{"conversation_id":"3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90","is_typing":false}})"),
        QStringLiteral(
            R"({"type":"call_signal","envelope_version":"1","seq":105,"timestamp":"2026-01-01T00:00:00.040Z","payload":{"signal_type":"ice","call_id":"call-5","ice_candidate":"candidate:842163049 1 udp 1677729535 203.0.113.7 46154 typ srflx raddr 0.0.0.0 rport 0 generation 0","conversation_id":"conv-9","caller_device_id":"dev-2"}})"),
        QStringLiteral(
            R"({"type":"agent_job_progress","envelope_version":"1","seq":106,"timestamp":"2026-01-01T00:00:00.050Z","payload":{"job_id":"job-3","bot_thread_id":"bt-1","state":"running","progress":42,"label":"요약 중","event_seq":17,"recoverable":true,"updated_at":"2026-01-01T00:00:00Z"}})"),
        QStringLiteral(
            R"({"type":"match_signal","envelope_version":"1","seq":107,"timestamp":"2026-01-01T00:00:00.060Z","payload":{"type":"match_signal","match_id":"mt-4","signal_type":"ice","ice_candidate":"candidate:1 1 udp 2122260223 192.0.2.4 54400 typ host"}})"),
        QStringLiteral(
            R"({"type":"pong","envelope_version":"1","seq":108,"timestamp":"2026-01-01T00:00:00.070Z","payload":{"type":"pong"}})"),
    };
    return frames;
}

void BM_IncomingFrameDispatch(benchmark::State &state)
{
    auto ws = std::make_shared<WsClient>(std::make_shared<SystemClock>());
    WsClient &client = *ws;
    // The areas' hubs, with one subscriber per stream that the mix reaches, as in the
    // running application.
    MessagingEvents messaging(ws);
    ConversationEvents conversation(ws, messaging);
    RoomEvents rooms(ws);
    CallEvents calls(ws);
    AgentEvents agents(ws);
    qint64 sink = 0;
    QObject ctx;
    QObject::connect(&conversation, &ConversationEvents::typingStream, &ctx,
                     [&](const TypingEvent &e) { sink += e.isTyping; });
    QObject::connect(&conversation, &ConversationEvents::messageDeliveredStream, &ctx,
                     [&](const MessageDeliveredEvent &e) { sink += e.seq; });
    QObject::connect(&rooms, &RoomEvents::roomFanoutStream, &ctx,
                     [&](const RoomFanoutEvent &e) { sink += e.content.size(); });
    QObject::connect(&calls, &CallEvents::callSignalStream, &ctx,
                     [&](const CallSignalEvent &e) { sink += e.callId.size(); });
    QObject::connect(&agents, &AgentEvents::agentJobProgressStream, &ctx,
                     [&](const AgentJobProgressEvent &e) { sink += e.progress; });
    QObject::connect(&calls, &CallEvents::matchEventStream, &ctx, [&](const Json &e) { sink += e.size(); });
    const QStringList &frames = frameMix();
    qsizetype i = 0;
    for (auto _ : state) {
        client.handleTextFrame(frames[i]);
        if (++i == frames.size())
            i = 0;
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IncomingFrameDispatch);

void BM_ParseFrameOnly(benchmark::State &state)
{
    std::vector<QByteArray> frames;
    for (const QString &f : frameMix())
        frames.push_back(f.toUtf8());
    size_t i = 0;
    for (auto _ : state) {
        auto event = parseIncomingFrame(frames[i]);
        benchmark::DoNotOptimize(event);
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseFrameOnly);

void BM_BuildOutgoingEnvelope(benchmark::State &state)
{
    qint64 seq = 0;
    qint64 micros = 1'767'225'600'000'000;
    for (auto _ : state) {
        Json payload = Json::object();
        payload["type"] = "typing";
        payload["conversation_id"] = "3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90";
        payload["is_typing"] = true;
        const QByteArray text = dumpJson(buildEnvelope("typing", ++seq, micros += 1000, std::move(payload)));
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildOutgoingEnvelope);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
