#pragma once
#include "foundation/credential_store.h"
#include "foundation/errors.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

class CoreLib;

// A scope key is stored but is not 32 bytes of base64url. Nothing replaces it:
// whatever was sealed under it would no longer open.
class ScopeKeyError : public FormatError {
public:
    using FormatError::FormatError;
    const char *typeName() const override { return "ScopeKeyError"; }
};

// One value for `TodoCryptoService::decryptMany`, with the item id it is bound to.
struct SealedText {
    QString sealed;
    QString itemId;
};

// Seals short texts under one 32-byte key per scope (a space id), kept on this
// device in the credential store as "velto.ssk." + scope + ".v1". A sealed text
// is base64url without padding of nonce (12 bytes) + AEAD ciphertext, bound to
// scope, kind and item id as associated data "scope|kind|itemId".
class TodoCryptoService {
public:
    // `PerUse` asks the credential store at every use (texts opened together share
    // one read); `Run` keeps each scope key in memory once read or made, so a list
    // of thousands of titles does not wait on the OS keyring again and again.
    enum class KeyMemory { PerUse, Run };
    TodoCryptoService(std::shared_ptr<CredentialStore> store, std::shared_ptr<CoreLib> lib,
                      KeyMemory memory = KeyMemory::PerUse);

    static QString scopeKeyName(const QString &scope)
    {
        return QStringLiteral("velto.ssk.") + scope + QStringLiteral(".v1");
    }

    // Makes the scope's key on first use. Failures of the store and the library,
    // and a ScopeKeyError for an unreadable stored key, reach the caller.
    QCoro::Task<QString> encrypt(QString plaintext, QString kind, QString scope, QString itemId);
    // The plaintext, or nothing when the value does not open here (malformed, too
    // short, another key, scope, kind or item id, not UTF-8, no key for the scope).
    // Never makes a key. Throws only a ScopeKeyError: a stored key that cannot be
    // read is a fault of this device, not of the value.
    QCoro::Task<std::optional<QString>> decrypt(QString sealed, QString kind, QString scope, QString itemId);
    // `decrypt` of many values of one kind and scope, each bound to its own item id:
    // per value, in order, exactly what `decrypt` would answer for it. The key is
    // read once and the values open in as few library calls as its bounds allow.
    // Throws only a ScopeKeyError.
    QCoro::Task<QList<std::optional<QString>>> decryptMany(QList<SealedText> texts, QString kind, QString scope);

private:
    class KeyLoad;
    QCoro::Task<std::optional<QByteArray>> scopeKey(QString scope, bool create);
    QCoro::Task<QByteArray> loadOrCreate(QString scope);

    std::shared_ptr<CoreLib> m_lib;
    std::shared_ptr<CredentialStore> m_store;
    // One key creation at a time per scope; later first uses wait for it.
    QHash<QString, std::shared_ptr<KeyLoad>> m_creating;
    KeyMemory m_memory;
    QHash<QString, QByteArray> m_keys; // with KeyMemory::Run: the keys read or made in this run
};

} // namespace velto
