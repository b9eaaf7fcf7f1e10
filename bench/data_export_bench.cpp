// The data export screen with a 5 MB export (20,000 contacts, 500 devices and 500
// consents) from the in-process fake service, offscreen, against its aims:
//   from the service's answer to the painted summary and text:   < 300 ms
//   the UI thread never stalls longer than (parse and print run on a worker): 50 ms
//   "복사" putting the whole text on the clipboard:               < 100 ms
//   the settings hub's first frame:                               < 50 ms
#include "bench_support.h"

#include "core/core_providers.h"
#include "crypto/crypto_module.h"
#include "foundation/credential_store.h"
#include "foundation/foundation_providers.h"
#include "foundation/preference_store.h"
#include "profile/ui/data_export_screen.h"
#include "profile/ui/settings_screen.h"
#include "router/navigator_model.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/theme_controller.h"

#include "fake_profile.h"
#include "fake_service.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

using namespace velto;

namespace {

struct Fixture {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    NavigatorModel nav;
    bool ready = false;

    Fixture()
    {
        if (!service.start())
            return;
        test::installAllFakeRoutes(service);
        service.state<test::FakeProfile>().exportBody = test::FakeProfile::largeExport(20000, 500);
        AppSettings settings;
        settings.apiOrigin = service.origin();
        container = std::make_unique<AppContainer>(settings);
        container->override(credentialStoreProviderKey, std::make_shared<InMemoryCredentialStore>());
        container->override(preferenceStoreProviderKey, std::make_shared<InMemoryPreferenceStore>());
        installCryptoProviders(*container);
        bench::await(ffiKeypairServiceProvider(*container)->generateKeypair());
        bench::await(authServiceProvider(*container)->registerAccount());
        sessionProvider(*container).reload();
        bench::await(sessionProvider(*container).future());
        bench::await(activeAuthSessionProvider(*container).future());
        nav.start(QStringLiteral("/profile"));
        ready = true;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// Export, from the button to the painted result, with the longest gap between two
// turns of the UI thread's event loop while it ran.
void BM_ExportToPaintedResult(benchmark::State &state)
{
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("the fixture did not start");
        return;
    }
    qint64 worstStallMs = 0;
    for (auto _ : state) {
        auto screen = std::make_unique<DataExportScreen>(*f.container, f.nav);
        screen->resize(480, 900);
        screen->show();
        QCoreApplication::processEvents();
        QElapsedTimer ticks;
        qint64 lastTick = 0;
        QTimer heartbeat;
        heartbeat.setInterval(2);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = ticks.elapsed();
            worstStallMs = std::max(worstStallMs, now - lastTick);
            lastTick = now;
        });
        bool shown = false;
        QObject::connect(screen.get(), &DataExportScreen::resultShown, [&] { shown = true; });
        QElapsedTimer clock;
        clock.start();
        ticks.start();
        heartbeat.start();
        screen->exportButton()->click();
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        screen->repaint(); // the summary and the visible part of the text, painted
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        heartbeat.stop();
        if (screen->summaryValues().value(2) != QStringLiteral("20000명"))
            state.SkipWithError("the summary is wrong");
    }
    state.counters["worst_ui_stall_ms"] = double(worstStallMs);
}

void BM_CopyWholeExport(benchmark::State &state)
{
    Fixture &f = fixture();
    auto screen = std::make_unique<DataExportScreen>(*f.container, f.nav);
    screen->show();
    bool shown = false;
    QObject::connect(screen.get(), &DataExportScreen::resultShown, [&] { shown = true; });
    screen->exportData();
    while (!shown)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (auto _ : state) {
        screen->copyButton()->click();
        QCoreApplication::processEvents();
    }
}

void BM_SettingsHubFirstFrame(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        auto hub = std::make_unique<SettingsScreen>(*f.container, f.nav);
        hub->resize(480, 900);
        hub->show();
        hub->repaint();
        state.PauseTiming();
        hub.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!bench::loadBuiltNativeLibrary())
        return 1;
    ThemeController theme;
    // The hub reads its texts from the Korean table, as in the running app.
    AppLocalizations::install(QStringLiteral("ko"));
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("DataExport/AnswerToPaintedResult", BM_ExportToPaintedResult)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("DataExport/Copy", BM_CopyWholeExport)->Unit(benchmark::kMillisecond)->Iterations(10);
    benchmark::RegisterBenchmark("SettingsHub/FirstFrame", BM_SettingsHubFirstFrame)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
