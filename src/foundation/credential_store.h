#pragma once
#include "foundation/errors.h"

#include <QHash>
#include <QString>
#include <QCoroTask>
#include <optional>
#include <utility>

namespace velto {

// A failure of the credential store itself (not of the data in it).
class CredentialStoreError : public VeltoError {
public:
    enum class Code {
        // No store on this machine or in this session (no backend, no Secret Service).
        Unavailable,
        // The store exists but refused: locked, or the user denied access.
        AccessDenied,
        Other,
    };
    CredentialStoreError(Code code, const QString &message) : VeltoError(message), m_code(code) {}
    Code code() const { return m_code; }
    const char *typeName() const override { return "CredentialStoreError"; }

private:
    Code m_code;
};

// The operating system's secure credential store: text values under text keys.
// Failures (locked, unavailable) surface as exceptions; nothing retries.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that is absent is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Process memory only: for tests, and for a run where the OS store is unavailable
// (credentials then live for that run and never reach the disk).
class InMemoryCredentialStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            co_return std::nullopt;
        co_return std::as_const(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        m_values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        m_values.remove(key);
        co_return;
    }
    // For tests: what is stored, without going through a coroutine.
    std::optional<QString> peek(const QString &key) const
    {
        auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    void poke(const QString &key, const QString &value) { m_values.insert(key, value); }

private:
    QHash<QString, QString> m_values;
};

} // namespace velto
