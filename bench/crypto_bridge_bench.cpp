// Calls per second through the native bridge against the same AEAD call made
// directly with libsodium. The bridge adds the argument encoding into the
// library's buffer, the hop to a library worker thread, the reply post back to
// the UI thread's event loop and the resumption of the awaiting coroutine.
//
//   crypto_bridge_bench [--benchmark_filter=...]
// The library is taken from VELTO_CRYPTO_LIB_DIR, else from ../native next to
// this program (the build tree).
#include "bench_support.h"
#include "crypto/bridge/native_api.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <vector>

using namespace velto;

namespace {

const QByteArray kKey(32, '\x11');
const QByteArray kNonce(12, '\x22');
const QByteArray kPlain(1024, '\x33');

struct Slot {
    bool done = false;
    QByteArray result;
};

QCoro::Task<> sealInto(Slot *slot)
{
    slot->result = co_await aeadSeal(kKey, kNonce, kPlain);
    slot->done = true;
}

void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One call at a time: the full round trip of each call.
void BM_BridgeAeadSeal1KiB(benchmark::State &state)
{
    for (auto _ : state) {
        Slot slot;
        auto task = sealInto(&slot);
        waitFor([&] { return slot.done; });
        benchmark::DoNotOptimize(slot.result.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kPlain.size());
}
BENCHMARK(BM_BridgeAeadSeal1KiB)->UseRealTime();

// Many calls outstanding at once, as a screen sealing a list would issue them.
void BM_BridgeAeadSeal1KiBPipelined(benchmark::State &state)
{
    const int inFlight = int(state.range(0));
    for (auto _ : state) {
        std::vector<Slot> results(static_cast<size_t>(inFlight));
        std::vector<QCoro::Task<>> tasks;
        tasks.reserve(size_t(inFlight));
        for (auto &s : results)
            tasks.push_back(sealInto(&s));
        int finished = 0;
        waitFor([&] {
            while (finished < inFlight && results[size_t(finished)].done)
                ++finished;
            return finished == inFlight;
        });
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.SetBytesProcessed(state.iterations() * inFlight * kPlain.size());
}
BENCHMARK(BM_BridgeAeadSeal1KiBPipelined)->Arg(64)->UseRealTime();

// The same cipher called directly on this thread.
void BM_DirectAeadSeal1KiB(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray out(kPlain.size() + crypto_aead_chacha20poly1305_ietf_ABYTES, Qt::Uninitialized);
        unsigned long long outLen = 0;
        crypto_aead_chacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char *>(out.data()), &outLen,
                                                  reinterpret_cast<const unsigned char *>(kPlain.constData()),
                                                  quint64(kPlain.size()), nullptr, 0, nullptr,
                                                  reinterpret_cast<const unsigned char *>(kNonce.constData()),
                                                  reinterpret_cast<const unsigned char *>(kKey.constData()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kPlain.size());
}
BENCHMARK(BM_DirectAeadSeal1KiB);

} // namespace

int main(int argc, char **argv)
{
    return velto::bench::runBenchmarks(argc, argv,
                                       [] { return sodium_init() >= 0 && velto::bench::loadBuiltNativeLibrary(); });
}
