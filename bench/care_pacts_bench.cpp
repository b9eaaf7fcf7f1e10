// The family side against its aims, offscreen:
//   500 care events with sealed labels, from the service's answer to every label
//   opened, through the real native library and the OS credential store:   < 150 ms
//   the month grouping and first page of 500 events:                      < 2 ms
//   one frame of the acceptance ring (120 px, the dot with its glow):     < 4 ms
//   one frame of the seal with its halo:                                  < 4 ms
#include "sealed_account_bench.h"

#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/ui/pact_accept_ceremony.h"
#include "care/ui/pact_creation_screen.h"
#include "platform/keychain_credential_store.h"
#include "ui/theme/velto_theme.h"

#include "fake_care.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

// 500 events of one account, their labels sealed as the client seals them, under a
// scope key kept in `credentials`.
struct SealedEvents : bench::BenchAccount {
    std::shared_ptr<CareApiService> api;

    explicit SealedEvents(std::shared_ptr<CredentialStore> credentials) : BenchAccount(std::move(credentials))
    {
        if (!ready)
            return;
        api = careApiServiceProvider(*container);
        for (int i = 0; i < 500; ++i) {
            CareEventRequest r;
            r.kind = CareEventKind::Birthday;
            r.label = QStringLiteral("가족 %1").arg(i);
            r.month = i % 12 + 1;
            r.day = i % 28 + 1;
            bench::await(api->createEvent(r));
        }
    }
};

void openFiveHundred(benchmark::State &state, const std::shared_ptr<CredentialStore> &store)
{
    bench::withCleanCredentials(state, store, [&state](std::shared_ptr<CredentialStore> credentials) {
        SealedEvents events(std::move(credentials));
        if (!events.ready) {
            state.SkipWithError("the fake service did not start");
            return;
        }
        for (auto _ : state) {
            const QList<CareEvent> list = bench::await(events.api->listEvents(std::nullopt));
            if (list.size() != 500 || list.first().labelUnopened)
                state.SkipWithError("labels did not open");
            benchmark::DoNotOptimize(list);
        }
    });
}

void BM_OpenFiveHundredLabelsKeyring(benchmark::State &state)
{
    openFiveHundred(state, std::make_shared<KeychainCredentialStore>(QStringLiteral("velto-bench")));
}
BENCHMARK(BM_OpenFiveHundredLabelsKeyring)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OpenFiveHundredLabelsInMemory(benchmark::State &state)
{
    openFiveHundred(state, std::make_shared<InMemoryCredentialStore>());
}
BENCHMARK(BM_OpenFiveHundredLabelsInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_GroupAndPageFiveHundred(benchmark::State &state)
{
    QList<CareEvent> events;
    for (int i = 0; i < 500; ++i) {
        CareEvent e;
        e.id = QStringLiteral("ev-%1").arg(i);
        e.label = QStringLiteral("가족 %1").arg(i);
        e.month = (i * 7) % 12 + 1;
        e.day = (i * 13) % 28 + 1;
        events.append(e);
    }
    for (auto _ : state) {
        const QList<CareDisplayEntry> all = careDisplayEntries(events);
        benchmark::DoNotOptimize(all.mid(0, kCarePageSize));
    }
}
BENCHMARK(BM_GroupAndPageFiveHundred)->Unit(benchmark::kMicrosecond);

void BM_InterlockFrame(benchmark::State &state)
{
    QImage frame(120, 120, QImage::Format_ARGB32_Premultiplied);
    qreal t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        t = t >= 1 ? 0.05 : t + 0.05;
        paintInterlock(p, 120, t, t, veltoColors().accent, veltoColors().gold, veltoEmotion().sealGlow);
    }
}
BENCHMARK(BM_InterlockFrame)->Unit(benchmark::kMicrosecond);

void BM_SealFrame(benchmark::State &state)
{
    QImage frame(PactSealView::kViewSide, PactSealView::kViewSide, QImage::Format_ARGB32_Premultiplied);
    qreal t = 0;
    for (auto _ : state) {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        t = t >= 1 ? 0.05 : t + 0.05;
        paintPactSeal(p, PactSealView::kViewSide, true, pactSealFrame(t));
    }
}
BENCHMARK(BM_SealFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::loadBuiltNativeLibrary())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
