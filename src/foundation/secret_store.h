#pragma once
#include "foundation/credential_store.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

// Byte values (keys, end-to-end state) under text keys.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QByteArray value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Keeps each value in the credential store as standard base64 text with padding.
class SecureStorageSecretStore final : public SecretStore {
public:
    explicit SecureStorageSecretStore(std::shared_ptr<CredentialStore> store) : m_store(std::move(store)) {}
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::shared_ptr<CredentialStore> m_store;
};

// Process memory only; a deleted value is overwritten with zeros.
class InMemorySecretStore final : public SecretStore {
public:
    ~InMemorySecretStore() override;
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    QCoro::Task<> remove(QString key) override;

    // For tests: the held array itself.
    const QByteArray *heldForTest(const QString &key) const;
    // For tests: called with a deleted entry's own array after it was overwritten
    // and before it is freed, so a test can see the zero-fill.
    using WipeObserver = std::function<void(const QString &key, const QByteArray &wiped)>;
    void setWipeObserverForTest(WipeObserver observer) { m_wipeObserver = std::move(observer); }

private:
    QHash<QString, std::shared_ptr<QByteArray>> m_values;
    WipeObserver m_wipeObserver;
};

} // namespace velto
