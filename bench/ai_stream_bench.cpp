// The assistant's streamed replies: the line splitter with each vendor's line
// reader over a 20,000-token reply in random-sized chunks (aim: 200,000 tokens/s or
// more), and a whole back end over loopback with the fake vendor sending flat out
// (tokens/s, and the longest pass of the UI thread's event loop while it reads;
// aim: under 2 ms).
#include "ai/providers/anthropic_provider.h"
#include "ai/providers/google_provider.h"
#include "ai/providers/ollama_provider.h"
#include "ai/providers/openai_provider.h"
#include "ai/sse_decoder.h"
#include "ai/tools/tool_call_orchestrator.h"
#include "bench_support.h"
#include "fake_ai_vendors.h"
#include "fake_anthropic.h"
#include "fake_service.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <random>

using namespace velto;
using namespace velto::test;

namespace {

constexpr int kTokens = 20000;

// One token per event, Korean and English by turns, with a tool call's arguments in
// fragments every 50 tokens.
QString tokenText(int i)
{
    static const char *const words[] = {"안녕하세요", " hello", " 오늘", " the", " 할 일", " report", "을", " is"};
    return QString::fromUtf8(words[i % 8]);
}

QByteArray anthropicReply()
{
    QByteArray out =
        "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"usage\":{\"input_tokens\":9}}}\n\n";
    for (int i = 0; i < kTokens; ++i) {
        if (i % 50 == 49) {
            out += sseData(
                Json{{"type", "content_block_start"},
                     {"index", i},
                     {"content_block",
                      Json{{"type", "tool_use"}, {"id", "toolu_" + std::to_string(i)}, {"name", "todo.list"}}}});
            out += sseData(Json{{"type", "content_block_delta"},
                                {"index", i},
                                {"delta", Json{{"type", "input_json_delta"}, {"partial_json", "{\"q\":"}}}});
            out += sseData(Json{{"type", "content_block_stop"}, {"index", i}});
            continue;
        }
        out += "event: content_block_delta\n" +
               sseData(Json{{"type", "content_block_delta"},
                            {"index", 0},
                            {"delta", Json{{"type", "text_delta"}, {"text", ss(tokenText(i))}}}});
    }
    return out + sseData(Json{{"type", "message_delta"}, {"delta", Json{{"stop_reason", "end_turn"}}}}) +
           "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n";
}

QByteArray openAiReply()
{
    QByteArray out;
    for (int i = 0; i < kTokens; ++i) {
        Json delta =
            i % 50 == 49 ? Json{{"tool_calls",
                                 Json::array({Json{{"index", i / 50},
                                                   {"id", "call_" + std::to_string(i)},
                                                   {"function", Json{{"name", "todo.list"}, {"arguments", "{}"}}}}})}}
                         : Json{{"content", ss(tokenText(i))}};
        out +=
            sseData(Json{{"id", "chatcmpl-1"},
                         {"object", "chat.completion.chunk"},
                         {"choices", Json::array({Json{{"index", 0}, {"delta", delta}, {"finish_reason", nullptr}}})}});
    }
    out += sseData(
        Json{{"choices", Json::array({Json{{"index", 0}, {"delta", Json::object()}, {"finish_reason", "stop"}}})}});
    return out + "data: [DONE]\n\n";
}

QByteArray googleReply()
{
    QByteArray out;
    for (int i = 0; i < kTokens; ++i) {
        const Json part = i % 50 == 49 ? Json{{"functionCall", Json{{"name", "todo.list"}, {"args", Json::object()}}}}
                                       : Json{{"text", ss(tokenText(i))}};
        out += sseData(Json{
            {"candidates", Json::array({Json{{"content", Json{{"role", "model"}, {"parts", Json::array({part})}}}}})}});
    }
    return out + sseData(Json{{"candidates", Json::array({Json{{"finishReason", "STOP"}}})}});
}

QByteArray ollamaReply()
{
    QByteArray out;
    for (int i = 0; i < kTokens; ++i) {
        Json message{{"role", "assistant"}, {"content", i % 50 == 49 ? "" : ss(tokenText(i))}};
        if (i % 50 == 49)
            message["tool_calls"] =
                Json::array({Json{{"function", Json{{"name", "todo.list"}, {"arguments", Json::object()}}}}});
        out += ndjsonLine(
            Json{{"model", "llama3.2"}, {"created_at", "2026-01-01T00:00:00Z"}, {"message", message}, {"done", false}});
    }
    return out +
           ndjsonLine(Json{{"done", true}, {"done_reason", "stop"}, {"prompt_eval_count", 3}, {"eval_count", kTokens}});
}

// Random-sized pieces (1 byte to 4 KiB), the same every run.
QList<QByteArray> randomChunks(const QByteArray &body)
{
    std::mt19937 rng(20260101);
    std::uniform_int_distribution<int> size(1, 4096);
    QList<QByteArray> out;
    for (qsizetype at = 0; at < body.size();) {
        const int n = size(rng);
        out << body.mid(at, n);
        at += n;
    }
    return out;
}

template <class Mapper>
void decodeAndMap(benchmark::State &state, const QByteArray &body)
{
    const QList<QByteArray> chunks = randomChunks(body);
    qint64 maxLine = 0;
    std::vector<ChatDelta> out;
    for (auto _ : state) {
        ByteLineDecoder decoder;
        Mapper mapper;
        size_t items = 0;
        for (const QByteArray &chunk : chunks) {
            qsizetype pos = 0;
            while (const std::optional<QString> line = decoder.next(chunk, pos)) {
                maxLine = std::max<qint64>(maxLine, line->size());
                out.clear();
                mapper.map(*line, out);
                items += out.size();
            }
        }
        benchmark::DoNotOptimize(items);
    }
    state.counters["tokens_per_s"] =
        benchmark::Counter(double(kTokens) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["body_kib"] = double(body.size()) / 1024;
    state.counters["longest_line_chars"] = double(maxLine);
}

void BM_DecodeAndMapAnthropic(benchmark::State &state) { decodeAndMap<AnthropicLineMapper>(state, anthropicReply()); }
void BM_DecodeAndMapOpenAi(benchmark::State &state) { decodeAndMap<OpenAiLineMapper>(state, openAiReply()); }
void BM_DecodeAndMapGoogle(benchmark::State &state) { decodeAndMap<GoogleLineMapper>(state, googleReply()); }
void BM_DecodeAndMapOllama(benchmark::State &state) { decodeAndMap<OllamaLineMapper>(state, ollamaReply()); }
BENCHMARK(BM_DecodeAndMapAnthropic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndMapOpenAi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndMapGoogle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndMapOllama)->Unit(benchmark::kMillisecond);

// The longest stretch the event loop spends between waking and blocking again.
class LoopPassMeter {
public:
    LoopPassMeter()
    {
        QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance();
        m_awake = QObject::connect(d, &QAbstractEventDispatcher::awake, [this] { m_pass.start(); });
        m_block = QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_pass.isValid())
                m_longestNs = std::max(m_longestNs, m_pass.nsecsElapsed());
        });
    }
    ~LoopPassMeter()
    {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    double longestMs() const { return double(m_longestNs) / 1e6; }

private:
    QElapsedTimer m_pass;
    qint64 m_longestNs = 0;
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
};

QCoro::Task<size_t> readAll(QCoro::AsyncGenerator<ChatDelta> stream)
{
    size_t n = 0;
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        if (std::holds_alternative<StreamError>(*it))
            throw StateError(QStringLiteral("the stream failed"));
        ++n;
        co_await ++it;
    }
    co_return n;
}

void BM_ProviderOverLoopback(benchmark::State &state)
{
    FakeService service;
    if (!service.start()) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    const int vendor = int(state.range(0));
    const QByteArray body = vendor == 0 ? openAiReply() : vendor == 1 ? googleReply() : ollamaReply();
    std::unique_ptr<AiProvider> provider;
    ProviderCreds creds;
    FakeAiVendor *fake = nullptr;
    auto &vendors = service.state<FakeAiVendors>();
    if (vendor == 0) {
        creds = {QString::fromLatin1(FakeAiVendors::kOpenAiKey), service.origin() + "/openai/v1"};
        provider = std::make_unique<OpenAiProvider>(creds.baseUrl);
        fake = &vendors.openAi;
    } else if (vendor == 1) {
        creds = {QString::fromLatin1(FakeAiVendors::kGoogleKey), service.origin() + "/google"};
        provider = std::make_unique<GoogleProvider>(creds.baseUrl);
        fake = &vendors.google;
    } else {
        creds = {std::nullopt, service.origin() + "/ollama"};
        provider = std::make_unique<OllamaProvider>(creds.baseUrl);
        fake = &vendors.ollama;
    }
    state.SetLabel(provider->id().toStdString());
    ChatRequest request;
    request.model = provider->models().front();
    request.messages.push_back(ai::ChatMessage{ChatRole::user, QStringLiteral("안녕"), {}});
    double longestMs = 0;
    for (auto _ : state) {
        // Flat out: the whole reply in 16 KiB pieces with no pauses.
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < body.size(); at += 16 * 1024)
            pieces << body.mid(at, 16 * 1024);
        fake->scripts.append(FakeStream::ofPieces(pieces));
        LoopPassMeter meter;
        benchmark::DoNotOptimize(velto::bench::await(readAll(provider->stream(request, creds))));
        longestMs = std::max(longestMs, meter.longestMs());
    }
    state.counters["tokens_per_s"] =
        benchmark::Counter(double(kTokens) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest_loop_pass_ms"] = longestMs;
}
BENCHMARK(BM_ProviderOverLoopback)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The Anthropic back end over loopback, as above: its fake sends the whole reply flat out.
void BM_AnthropicOverLoopback(benchmark::State &state)
{
    FakeService service;
    if (!service.start()) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    const QByteArray body = anthropicReply();
    const ProviderCreds creds{kFakeAnthropicKey, service.origin() + "/anthropic/v1"};
    const AnthropicProvider provider(creds.baseUrl);
    FakeAiVendor &fake = service.state<FakeAnthropicVendor>().streamed;
    ChatRequest request;
    request.model = provider.models().front();
    request.messages.push_back(ai::ChatMessage{ChatRole::user, QStringLiteral("안녕"), {}});
    double longestMs = 0;
    for (auto _ : state) {
        QList<QByteArray> pieces;
        for (qsizetype at = 0; at < body.size(); at += 16 * 1024)
            pieces << body.mid(at, 16 * 1024);
        fake.scripts.append(FakeStream::ofPieces(pieces));
        LoopPassMeter meter;
        benchmark::DoNotOptimize(velto::bench::await(readAll(provider.stream(request, creds))));
        longestMs = std::max(longestMs, meter.longestMs());
    }
    state.counters["tokens_per_s"] =
        benchmark::Counter(double(kTokens) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["longest_loop_pass_ms"] = longestMs;
}
BENCHMARK(BM_AnthropicOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

// A vendor whose reply is already in memory: what remains is the orchestrator's own
// work on each token (collecting the cycle's text and passing the item on).
class InMemoryReplyProvider : public AiProvider {
public:
    explicit InMemoryReplyProvider(std::vector<ChatDelta> reply)
        : AiProvider(AiProviderInfo{QStringLiteral("memory"), QStringLiteral("memory"), {}, {}, false, false}, {}),
          m_reply(std::move(reply))
    {}
    QCoro::AsyncGenerator<ChatDelta> stream(ChatRequest, ProviderCreds) const override
    {
        for (const ChatDelta &delta : m_reply)
            co_yield ChatDelta(delta);
    }
    QCoro::Task<std::optional<QString>> validate(ProviderCreds) const override { co_return std::nullopt; }

private:
    std::vector<ChatDelta> m_reply;
};

QCoro::Task<size_t> readTurn(QCoro::AsyncGenerator<ChatDelta> stream)
{
    size_t n = 0;
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        ++n;
        co_await ++it;
    }
    co_return n;
}

void BM_OrchestratorPerToken(benchmark::State &state)
{
    // As many of the tokens as one answer keeps: the orchestrator ends an answer at
    // its bound, and what it passes on past that is not what this measures.
    std::vector<ChatDelta> reply;
    reply.reserve(kTokens + 2);
    reply.emplace_back(UsageDelta{9, {}});
    qsizetype chars = 0;
    int tokens = 0;
    for (; tokens < kTokens; ++tokens) {
        const QString token = tokenText(tokens);
        if (chars + token.size() > kMaxAnswerChars)
            break;
        chars += token.size();
        reply.emplace_back(TextDelta{token});
    }
    reply.emplace_back(Stop{StopReason::endTurn});
    const auto provider = std::make_shared<const InMemoryReplyProvider>(std::move(reply));
    const auto registry = std::make_shared<const ToolRegistry>(builtInTools());
    AppContainer container;
    const ToolCallOrchestrator orchestrator;
    const std::vector<ai::ChatMessage> history{ai::ChatMessage{ChatRole::user, QStringLiteral("안녕"), {}}};
    qint64 spentNs = 0;
    for (auto _ : state) {
        QElapsedTimer turn;
        turn.start();
        const size_t items = velto::bench::await(
            readTurn(orchestrator.run(ToolContext(container), {}, history, QStringLiteral("m"), nullptr,
                                      std::make_shared<ApprovalPolicy>(), provider, registry, nullptr)));
        spentNs += turn.nsecsElapsed();
        if (items != size_t(tokens) + 2)
            state.SkipWithError("the turn lost items");
    }
    // The aim is under 2,000 ns a token.
    state.counters["tokens"] = double(tokens);
    state.counters["ns_per_token"] = double(spentNs) / (double(tokens) * double(state.iterations()));
}
BENCHMARK(BM_OrchestratorPerToken)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return velto::bench::runBenchmarks(argc, argv); }
