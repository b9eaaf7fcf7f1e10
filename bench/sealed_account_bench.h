#pragma once
// What the benchmarks of sealed lists share: an account made as the client makes
// one on a fresh in-process fake service, and a run against a credential store
// (the OS keyring or process memory) that starts clean and leaves nothing behind,
// so `--benchmark_repetitions` does not meet the last run's sessions and keys.
#include "bench_support.h"

#include "core/auth_service.h"
#include "core/core_providers.h"
#include "crypto/crypto_providers.h"
#include "foundation/credential_store.h"

#include "fake_service.h"
#include "test_container.h"

#include <QSet>
#include <memory>
#include <utility>

namespace velto::test {
void installAllFakeRoutes(FakeService &service);
}

namespace velto::bench {

// Passes everything through and remembers every key written, so that a run can
// remove exactly what it stored.
class ForgettingCredentialStore final : public CredentialStore {
public:
    explicit ForgettingCredentialStore(std::shared_ptr<CredentialStore> inner) : m_inner(std::move(inner)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return m_inner->read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_written.insert(key);
        return m_inner->write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override
    {
        m_written.remove(key);
        return m_inner->remove(std::move(key));
    }
    // Removes every key written through this store; a failing removal does not stop the others.
    void forgetAll()
    {
        const QSet<QString> written = std::exchange(m_written, {});
        for (const QString &key : written) {
            try {
                awaitVoid(m_inner->remove(key));
            } catch (...) {
            }
        }
    }

private:
    std::shared_ptr<CredentialStore> m_inner;
    QSet<QString> m_written;
};

// A registered account on its own fake service, its keys in `credentials`.
struct BenchAccount {
    test::FakeService service;
    std::unique_ptr<AppContainer> container;
    bool ready = false;

    explicit BenchAccount(std::shared_ptr<CredentialStore> credentials)
    {
        if (!service.start())
            return;
        test::installAllFakeRoutes(service);
        container = test::makeTestContainer(service, {.credentials = std::move(credentials)});
        await(ffiKeypairServiceProvider(*container)->generateKeypair());
        await(authServiceProvider(*container)->registerAccount());
        ready = true;
    }
};

// Runs `body` (given the clean store) unless `store` cannot be written here, in
// which case the benchmark is skipped with the reason; afterwards every key the run
// wrote is removed again.
template <class Body>
void withCleanCredentials(benchmark::State &state, const std::shared_ptr<CredentialStore> &store, Body &&body)
{
    const auto clean = std::make_shared<ForgettingCredentialStore>(store);
    try {
        awaitVoid(clean->write(QStringLiteral("velto.bench.probe"), QStringLiteral("1")));
    } catch (...) {
        state.SkipWithError("no OS credential store here");
        return;
    }
    std::forward<Body>(body)(std::shared_ptr<CredentialStore>(clean));
    clean->forgetAll();
}

} // namespace velto::bench
