#pragma once
#include "foundation/credential_store.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// The OS credential store (Secret Service on Linux, the credential manager on
// Windows) through QtKeychain, which lives in the keychain module opened by the first
// operation (platform/keychain_module.h). Every value lives under `service` + key; the
// library's plain-text fallback is never enabled. A module that cannot be opened
// fails each operation as "unavailable".
class KeychainCredentialStore final : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("velto"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    const QString &service() const { return m_service; }

private:
    QString m_service;
};

// Wraps the OS store. The first operation probes it once; when the probe finds no
// store at all, this run keeps credentials in process memory (never on disk) and
// says so once: one debug line and `memoryFallbackStarted`. When a store that was
// found goes away during the run (the same "unavailable" failure), the run goes on
// the same way: what is written from then on is kept in memory, and a read of a
// value that was not written since still fails, since the stored one is out of
// reach rather than absent. Other failures of the OS store reach the caller
// unchanged.
class FallbackCredentialStore final : public QObject, public CredentialStore {
    Q_OBJECT
public:
    explicit FallbackCredentialStore(std::shared_ptr<CredentialStore> os, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // True once the probe found no OS store; credentials then last for this run only.
    bool usingMemoryFallback() const { return m_state == State::Memory; }

    // The key that the probe writes a marker under and removes again.
    static QString probeKey() { return QStringLiteral("velto.credential_store.probe"); }

signals:
    // Emitted once, when this run switches to memory; the UI may tell the user once.
    void memoryFallbackStarted();
    void probeFinished();

private:
    enum class State { Unknown, Probing, Os, Memory };
    QCoro::Task<CredentialStore *> backend();
    // Switches this run to memory after the OS store went away.
    void loseOsStore(const QString &why);

    std::shared_ptr<CredentialStore> m_os;
    InMemoryCredentialStore m_memory;
    State m_state = State::Unknown;
    bool m_lostMidRun = false;
    QSet<QString> m_touchedSinceLoss; // written or removed in memory after the loss
};

// The application's credential store: the OS store behind a one-time probe.
std::shared_ptr<FallbackCredentialStore> openCredentialStore(QString service = QStringLiteral("velto"));

} // namespace velto
