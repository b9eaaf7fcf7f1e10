// Account creation from the moment the step starts loading to the moment the wizard
// moves on to the recovery phrase: the identity key and its phrase through the real
// native library, the challenge and the registration, the consent records and the
// first 20 prekey bundles, against the in-process fake service.
#include "bench_support.h"

#include "core/core_providers.h"
#include "crypto/crypto_module.h"
#include "crypto/crypto_providers.h"
#include "onboarding/account_creation.h"
#include "onboarding/onboarding_providers.h"

#include "foundation/credential_store.h"
#include "foundation/foundation_providers.h"
#include "foundation/preference_store.h"

#include "fake_service.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

using namespace velto;

namespace {

void BM_AccountCreation(benchmark::State &state)
{
    test::FakeService service;
    if (!service.start()) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    test::installAllFakeRoutes(service);
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh installation each time: its own stores, keys and wizard.
        AppSettings settings;
        settings.apiOrigin = service.origin();
        auto container = std::make_unique<AppContainer>(settings);
        container->override(credentialStoreProviderKey, std::make_shared<InMemoryCredentialStore>());
        container->override(preferenceStoreProviderKey, std::make_shared<InMemoryPreferenceStore>());
        installCryptoProviders(*container);
        OnboardingNotifier &onboarding = onboardingProvider(*container);
        onboarding.setConsentTerms(true);
        onboarding.setConsentPrivacy(true);
        onboarding.setConsentMarketing(true);
        onboarding.proceedFromConsent();
        state.ResumeTiming();

        onboarding.setKeypairLoading();
        const bool created = bench::await(createAccount(QPointer<AppContainer>(container.get())));

        state.PauseTiming();
        if (!created || onboarding.state().step != OnboardingStep::recoverySetup ||
            !onboarding.state().recoveryPhrase) {
            state.SkipWithError("the account was not created");
            return;
        }
        // Let the session reload that the creation started finish before the container goes.
        bench::await(sessionProvider(*container).future());
        container.reset();
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(argc, argv, [] {
        if (!bench::loadBuiltNativeLibrary())
            return false;
        benchmark::RegisterBenchmark("AccountCreation", BM_AccountCreation)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(15)
            ->ReportAggregatesOnly(true)
            ->Iterations(1);
        return true;
    });
}
