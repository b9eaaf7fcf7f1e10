// The wallet's work on the device for one transfer, through the real native library.
//
//   wallet_bench [--benchmark_filter=...]
// Aim: building, signing and serialising a USDC transfer, median under 5 ms.
// The library is taken from VELTO_CRYPTO_LIB_DIR, else from ../native next to this
// program (the build tree).
#include "bench_support.h"
#include "crypto/bridge/native_api.h"
#include "wallet/eip1559_tx.h"

#include <benchmark/benchmark.h>

using namespace velto;

namespace {

const QByteArray kSecret = QByteArray::fromHex("4646464646464646464646464646464646464646464646464646464646464646");
const QByteArray kRecipient = QByteArray::fromHex("d8da6bf26964af9d7eed9e03e53415d37aa96045");

QCoro::Task<SignedTx> signedUsdcTransfer(quint64 nonce)
{
    Eip1559Tx tx;
    tx.nonce = BigUint(nonce);
    tx.maxPriorityFeePerGas = BigUint(1'500'000'000);
    tx.maxFeePerGas = BigUint::fromDecimal(u"2000001500000000");
    tx.gasLimit = BigUint(62'400);
    tx.to = hexToBytes(kUsdcContract);
    tx.data = erc20TransferData(kRecipient, BigUint::fromDecimal(u"1234567890"));
    const QByteArray digest = co_await tx.signingDigest();
    const QByteArray signature = co_await walletSignDigest(kSecret, digest);
    co_return co_await tx.serialize(signature);
}

// Build, digest, sign and serialise: three calls into the library.
void BM_UsdcTransferBuildSignSerialize(benchmark::State &state)
{
    quint64 nonce = 0;
    for (auto _ : state) {
        const SignedTx tx = bench::await(signedUsdcTransfer(nonce++));
        benchmark::DoNotOptimize(tx.rawTx.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UsdcTransferBuildSignSerialize)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return velto::bench::runBenchmarks(argc, argv, [] { return velto::bench::loadBuiltNativeLibrary(); });
}
