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

// A value kept in parts whose parts are not all there, or do not add up to what
// their manifest says: the value is reported unreadable, never returned cut short.
class IncompleteSecretError : public FormatError {
public:
    using FormatError::FormatError;
    const char *typeName() const override { return "IncompleteSecretError"; }
};

// Keeps each value in the credential store as standard base64 text with padding,
// under the key itself. A credential store slot holds a limited amount (the
// Windows credential store refuses more than 2,560 bytes), so a longer text is
// kept in parts under "<key>.part.<slot>.<n>" with a small manifest under the key,
// written last: an interrupted write leaves the previous value readable. The two
// slots ("a", "b") alternate, so a new value never overwrites the parts of the
// one in force; the old parts go once the new manifest is written.
class SecureStorageSecretStore final : public SecretStore {
public:
    // The most a slot of this platform's credential store holds, in bytes; 0: no limit.
    static int platformValueLimit();
    // Limits below this are raised to it: a manifest must fit in one slot.
    static constexpr int kMinValueLimit = 160;

    explicit SecureStorageSecretStore(std::shared_ptr<CredentialStore> store, int valueLimit = platformValueLimit());
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    QCoro::Task<> write(QString key, QByteArray value) override;
    // Removes the value and every part of it.
    QCoro::Task<> remove(QString key) override;

    int valueLimit() const { return m_limit; }
    static QString partKey(const QString &key, QChar slot, int index);

private:
    std::shared_ptr<CredentialStore> m_store;
    int m_limit;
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
