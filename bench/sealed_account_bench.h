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
#include <QThread>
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

// Where the fake service answers: on the benchmark's own thread, or on a thread of
// its own, so that writing a long answer is no turn of the client's event loop.
enum class ServiceThread { shared, own };

// The fake service, made, run and destroyed on the thread that serves it.
class ServedFake {
public:
    explicit ServedFake(ServiceThread where)
    {
        if (where == ServiceThread::shared) {
            m_service = std::make_unique<test::FakeService>();
            return;
        }
        m_thread.start();
        m_onThread.moveToThread(&m_thread);
        onThread([this] { m_service = std::make_unique<test::FakeService>(); });
    }
    ~ServedFake()
    {
        if (!m_thread.isRunning())
            return;
        onThread([this] { m_service.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    ServedFake(const ServedFake &) = delete;
    ServedFake &operator=(const ServedFake &) = delete;

    test::FakeService &service() { return *m_service; }
    // Runs `work` where the service lives, waiting for it to finish.
    template <class Work>
    void onThread(Work &&work)
    {
        if (!m_thread.isRunning()) {
            std::forward<Work>(work)();
            return;
        }
        QMetaObject::invokeMethod(&m_onThread, std::forward<Work>(work), Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_onThread;
    std::unique_ptr<test::FakeService> m_service;
};

// A registered account on its own fake service, its keys in `credentials`. Whatever
// the benchmark puts into the service's state it puts there while no request is
// under way.
struct BenchAccount {
    ServedFake served;
    test::FakeService &service;
    std::unique_ptr<AppContainer> container;
    bool ready = false;

    explicit BenchAccount(std::shared_ptr<CredentialStore> credentials, ServiceThread where = ServiceThread::shared)
        : served(where), service(served.service())
    {
        bool started = false;
        served.onThread([this, &started] {
            started = service.start();
            if (started)
                test::installAllFakeRoutes(service);
        });
        if (!started)
            return;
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
