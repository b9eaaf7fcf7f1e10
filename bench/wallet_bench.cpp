// The wallet's work on the device for one transfer, through the real native library.
//
//   wallet_bench [--benchmark_filter=...]
// Aims: building, signing and serialising a USDC transfer, median under 5 ms; the
// wallet screen from open to the painted wallet view with three balances and two
// QR codes, the in-process fake chain answering at once, under 150 ms; the quantity
// parse: the widest quantity (64 hexadecimal digits) under 2 µs, a node's answer of
// 300,000 digits read and refused under 5 ms and 300,000 digits of hexadecimal
// parsed under 5 ms, both growing linearly with the length.
// The library is taken from VELTO_CRYPTO_LIB_DIR, else from ../native next to this
// program (the build tree).
#include "bench_support.h"
#include "crypto/bridge/native_api.h"
#include "foundation/json.h"
#include "wallet/eip1559_tx.h"
#include "wallet/evm_rpc.h"

#include <benchmark/benchmark.h>

// --- the wallet screen
#ifdef VELTO_WALLET_SCREEN_BENCH
#include "core/auth_service.h"
#include "core/core_providers.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"
#include "ui/widgets/qr_code_view.h"
#include "wallet/ui/wallet_screen.h"
#include "wallet/wallet_service.h"
#include "fake_chain.h"
#include "fake_service.h"
#include "test_container.h"

#include <QApplication>
#include <QElapsedTimer>
#endif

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

// --- the quantity parse

// The lengths the linear measurements run at, and the fit they are held to.
void linearInDigits(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->Arg(100'000)->Arg(300'000)->Arg(1'000'000)->Complexity(benchmark::oN);
}

// The widest quantity of the chain, as a node answers it.
void BM_QuantityReadWidest(benchmark::State &state)
{
    const Json quantity = "0x" + std::string(64, 'f');
    for (auto _ : state)
        benchmark::DoNotOptimize(EvmRpc::readQuantity(quantity));
}
BENCHMARK(BM_QuantityReadWidest)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A node's answer whose result is a quantity of N digits, read as the client reads
// it on its worker: the body parsed, the quantity measured and refused.
void BM_QuantityAnswerRefused(benchmark::State &state)
{
    const QByteArray body = QByteArray(R"({"jsonrpc":"2.0","id":1,"result":"0x)") +
                            QByteArray(qsizetype(state.range(0)), 'f') + QByteArray(R"("})");
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(EvmRpc::readQuantity(parseJsonObject(body).at("result")));
            state.SkipWithError("a quantity beyond 256 bits was read");
        } catch (const QuantityRangeError &) {
            benchmark::ClobberMemory();
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_QuantityAnswerRefused)->Apply(linearInDigits);

// Hexadecimal of N digits into a number: linear, where it once grew with the square.
void BM_HexParse(benchmark::State &state)
{
    const QString digits(qsizetype(state.range(0)), QLatin1Char('f'));
    for (auto _ : state)
        benchmark::DoNotOptimize(BigUint::fromHex(digits));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HexParse)->Apply(linearInDigits);

#ifdef VELTO_WALLET_SCREEN_BENCH
struct WalletScreenFixture {
    test::FakeService service;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<AppContainer> container;
    NavigatorModel nav;
    bool ready = false;

    WalletScreenFixture()
    {
        if (!service.start())
            return;
        AppLocalizations::install(QStringLiteral("ko"));
        theme = std::make_unique<ThemeController>();
        container = test::makeTestContainer(service);
        bench::await(ffiKeypairServiceProvider(*container)->generateKeypair());
        bench::await(authServiceProvider(*container)->registerAccount());
        sessionProvider(*container).reload();
        bench::await(sessionProvider(*container).future());
        const std::shared_ptr<WalletService> wallet = walletServiceProvider(*container);
        const WalletResult<QString> made = bench::await(wallet->createWallet(QStringLiteral("life")));
        const WalletResult<QString> btc = bench::await(wallet->btcAddress(QStringLiteral("life")));
        if (!okValue(made) || !okValue(btc))
            return;
        auto &chain = service.state<test::FakeChain>();
        chain.fund(*okValue(made), QStringLiteral("1234567890000000000"), QStringLiteral("1500000"));
        chain.bitcoin[*okValue(btc)] = {QStringLiteral("150000"), QStringLiteral("50000")};
        nav.start(QStringLiteral("/wallet"));
        ready = true;
    }
};

// From the screen's construction to its wallet view painted with the three balances
// read and both receive codes drawn.
void BM_WalletScreenOpenToPaintedWalletView(benchmark::State &state)
{
    static WalletScreenFixture f;
    if (!f.ready) {
        state.SkipWithError("the fixture did not start");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto screen = std::make_unique<WalletScreen>(*f.container, f.nav);
        screen->resize(480, 1100);
        screen->show();
        const auto complete = [&screen] {
            return screen->view() == WalletScreen::View::Wallet && !screen->isBusy() && screen->btcQr() &&
                   screen->balanceText(QStringLiteral("BTC")) == QStringLiteral("0.001");
        };
        while (!complete())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        screen->repaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (screen->balanceText(QStringLiteral("ETH")) != QStringLiteral("1.234567") ||
            screen->balanceText(QStringLiteral("USDC")) != QStringLiteral("1.5") || !screen->addressQr()->matrix())
            state.SkipWithError("the wallet view is wrong");
        state.PauseTiming();
        screen.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WalletScreenOpenToPaintedWalletView)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
#endif

} // namespace

int main(int argc, char **argv)
{
#ifdef VELTO_WALLET_SCREEN_BENCH
    // The wallet screen needs a widget application.
    return velto::bench::runBenchmarks<QApplication>(argc, argv, [] { return velto::bench::loadBuiltNativeLibrary(); });
#else
    return velto::bench::runBenchmarks(argc, argv, [] { return velto::bench::loadBuiltNativeLibrary(); });
#endif
}
