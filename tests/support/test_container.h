#pragma once
// One container for tests: the fake service's origin and websocket port, a data
// folder of the test's own, in-memory credential, secret and preference stores, an
// identity keypair factory over libsodium, and (when given) a driven clock, an
// authenticator double and a failure recorder. Anything else a test needs it
// overrides on the container it gets back.
#include "core/core_providers.h"
#include "fake_service.h"
#include "foundation/app_container.h"
#include "foundation/clock.h"
#include "foundation/credential_store.h"
#include "foundation/failure_reporter.h"
#include "foundation/local_notifications.h"
#include "foundation/key_value_store.h"
#include "foundation/preference_store.h"
#include "foundation/secret_store.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace velto::test {

// Keeps every failure report in order (tags, error type names, and the reports).
class RecordingReporter final : public FailureReporter {
public:
    struct Entry {
        QString tag;
        QString type;
        QString message;
    };
    void report(std::exception_ptr error, const QString &stack, const QString &tag) override;
    void reportText(const QString &errorType, const QString &message, const QString &stack,
                    const QString &tag) override;
    QStringList tags() const;
    QList<Entry> entries;
};

// Appends each report's tag to a list the test owns; screens keep their reporter, so
// a report that arrives after the test ended still has somewhere to go.
class TagLogReporter final : public FailureReporter {
public:
    explicit TagLogReporter(std::shared_ptr<QStringList> log) : m_log(std::move(log)) {}
    void report(std::exception_ptr, const QString &, const QString &tag) override { *m_log << tag; }
    void reportText(const QString &, const QString &, const QString &, const QString &tag) override { *m_log << tag; }

private:
    std::shared_ptr<QStringList> m_log;
};

// Local notifications that start without a notification daemon and show nothing.
class QuietNotifications final : public LocalNotifications {
public:
    QCoro::Task<> initialize(NotificationInitSettings) override { co_return; }
};

struct TestContainerParts {
    std::shared_ptr<Clock> clock{};                      // null: the system clock
    std::shared_ptr<CredentialStore> credentials{};      // null: a new in-memory store
    std::shared_ptr<PreferenceStore> preferences{};      // null: a new in-memory store
    std::shared_ptr<KeyValueStore> localDatabase{};      // null: a twin over a new in-memory preference store
    std::shared_ptr<SecretStore> keypairSecrets{};       // the libsodium keypairs' secrets; null: a new in-memory store
    std::shared_ptr<FailureReporter> reporter{};         // null: the container's diagnostics reporter
    std::shared_ptr<LocalAuthenticator> authenticator{}; // null: not installed
    std::shared_ptr<LocalNotifications> notifications{}; // null: a facility that starts and does nothing
    bool sodiumKeypairs = true;                          // false: install no keypair factory
    QString dataDir{};                                   // empty: none
};

std::unique_ptr<AppContainer> makeTestContainer(const FakeService &service, TestContainerParts parts = {});

} // namespace velto::test
