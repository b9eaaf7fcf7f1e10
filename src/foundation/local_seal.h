#pragma once
// Sealing of local values at rest: XChaCha20-Poly1305 (IETF) from libsodium under
// one 32-byte key of the device, with a fresh random nonce per value. The caller's
// associated data binds a sealed value to where it is stored: a value moved
// elsewhere does not open.
//
// The key lives in the credential store as standard base64 text. Only a write
// creates it; a stored key that is not 32 bytes of base64 is damaged and is never
// replaced (replacing it would make every sealed value unreadable for good).
#include "foundation/credential_store.h"
#include "foundation/errors.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// The sealing key, wiped when the last holder lets go.
class SealingKey {
public:
    static constexpr int kBytes = 32;
    explicit SealingKey(QByteArray bytes);
    ~SealingKey();
    SealingKey(const SealingKey &) = delete;
    SealingKey &operator=(const SealingKey &) = delete;

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// A fresh random key (for values that live no longer than the key's holder).
std::shared_ptr<const SealingKey> makeRandomSealingKey();

// nonce (24 bytes) || ciphertext || tag (16 bytes).
QByteArray sealLocalValue(const SealingKey &key, const QByteArray &plaintext, const QByteArray &associatedData);
// None when the value does not open (wrong key, other associated data, altered or
// cut bytes).
std::optional<QByteArray> openLocalValue(const SealingKey &key, const QByteArray &sealed,
                                         const QByteArray &associatedData);

// The stored key is not a 32-byte key: sealed values cannot be read or written.
class SealingKeyDamaged : public VeltoError {
public:
    using VeltoError::VeltoError;
    const char *typeName() const override { return "SealingKeyDamaged"; }
};

// Reads (and on a write, creates) the sealing key kept under one credential-store key.
class SealingKeySource {
public:
    SealingKeySource(std::shared_ptr<CredentialStore> credentials, QString credentialKey)
        : m_credentials(std::move(credentials)), m_credentialKey(std::move(credentialKey))
    {}

    // The stored key, or none while none was ever stored; with `create` a missing key
    // is made and stored first. Throws SealingKeyDamaged for a damaged stored key and
    // the credential store's failures as they are. The answer is remembered; callers
    // run one at a time (the local database holds its gate around this).
    QCoro::Task<std::shared_ptr<const SealingKey>> key(bool create);

    const QString &credentialKey() const { return m_credentialKey; }

private:
    std::shared_ptr<CredentialStore> m_credentials;
    QString m_credentialKey;
    bool m_known = false; // the store was read; `m_key` is what it held
    std::shared_ptr<const SealingKey> m_key;
};

} // namespace velto
