// Reading JSON: one flat object of many keys (the shape a hostile reply or frame
// uses to make an ordered object slow), a 5 MB object (the aim: under 100 ms), and
// a document of ordinary records for comparison.
#include "foundation/json.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace velto;

namespace {

// {"k0000000":123456,"k0000001":123456,...} with `keys` members.
QByteArray flatObject(qint64 keys)
{
    std::string text = "{";
    text.reserve(static_cast<size_t>(keys) * 20 + 2);
    char buf[32];
    for (qint64 i = 0; i < keys; ++i) {
        const int n = std::snprintf(buf, sizeof buf, "%s\"k%07lld\":123456", i ? "," : "", static_cast<long long>(i));
        text.append(buf, static_cast<size_t>(n));
    }
    text += "}";
    return QByteArray::fromStdString(text);
}

// Members of about 18 bytes each: 5 MB of object.
constexpr qint64 kFiveMegabyteKeys = 5 * 1024 * 1024 / 18;

// No limits on size or keys: the benchmark measures reading, not refusing.
JsonLimits unbounded()
{
    JsonLimits limits;
    limits.maxBytes = 0;
    limits.maxEntries = 0;
    return limits;
}

void BM_ReadFlatObject(benchmark::State &state)
{
    const QByteArray text = flatObject(state.range(0));
    const JsonLimits limits = unbounded();
    for (auto _ : state) {
        Json j = parseJson(text, limits);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadFlatObject)->Arg(1000)->Arg(80000)->Arg(kFiveMegabyteKeys)->Unit(benchmark::kMillisecond);

// A list reply of ordinary records (12 keys each): what most replies look like.
void BM_ReadRecordList(benchmark::State &state)
{
    std::string text = R"({"items":[)";
    for (int i = 0; i < state.range(0); ++i) {
        if (i)
            text += ',';
        text += R"({"id":"3f2b9c1e-7a44-4e0b-9a51-2d7c8e6f1a90","seq":4711,"sender":"sp-19","kind":"text",)"
                R"("body":"7JWI64WV7ZWY7IS47JqULCDsmKTripjrj4Qg","created_at":"2026-01-01T00:00:00Z","edited":false,)"
                R"("pinned":false,"reactions":[],"reply_to":null,"expires_at":null,"franking_tag":"AAECAwQFBgc"})";
    }
    text += "]}";
    const QByteArray bytes = QByteArray::fromStdString(text);
    const JsonLimits limits = unbounded();
    for (auto _ : state) {
        Json j = parseJson(bytes, limits);
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadRecordList)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
