#pragma once
// A test double of the identity keypair service: Ed25519 over libsodium, the 64-byte
// secret kept in a SecretStore under the storage key. Header-only so that every
// test area can use it without a library of its own.
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "core/identity_keypair.h"
#include "foundation/secret_store.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <sodium.h>

namespace velto::test {

class SodiumKeypairService final : public IdentityKeypairService {
public:
    explicit SodiumKeypairService(std::shared_ptr<SecretStore> store,
                                  QString storageKey = QStringLiteral("velto.identity.secret.v1"))
        : m_store(std::move(store)), m_storageKey(std::move(storageKey))
    {
        if (sodium_init() < 0)
            throw StateError(QStringLiteral("libsodium failed to initialise"));
    }
    ~SodiumKeypairService() override { wipe(); }

    // Calls of `sign` so far (to show that a failing path never reached the signer).
    int signCount() const { return m_signCount; }
    const QString &storageKey() const { return m_storageKey; }

    QCoro::Task<PublicKeypair> generateKeypair() override
    {
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        QByteArray sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(bytes(pk), bytes(sk));
        const auto store = m_store;
        co_await store->write(m_storageKey, sk);
        co_return hold(sk, pk);
    }

    QCoro::Task<std::optional<PublicKeypair>> load() override
    {
        const auto store = m_store;
        const std::optional<QByteArray> sk = co_await store->read(m_storageKey);
        if (!sk)
            co_return std::nullopt;
        if (sk->size() != crypto_sign_SECRETKEYBYTES) {
            // Not a usable secret: removed so that a new keypair can be made.
            co_await store->remove(m_storageKey);
            throw FormatError(QStringLiteral("stored identity secret has the wrong size"));
        }
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        crypto_sign_ed25519_sk_to_pk(bytes(pk), reinterpret_cast<const unsigned char *>(sk->constData()));
        co_return hold(*sk, pk);
    }

    QCoro::Task<std::optional<PublicKeypair>> loadKeypair() override
    {
        if (m_keypair)
            co_return std::as_const(m_keypair);
        co_return co_await load();
    }

    QCoro::Task<QByteArray> sign(QByteArray message) override
    {
        if (m_secret.isEmpty())
            throw StateError(QStringLiteral("No keypair — call generateKeypair() or load() first"));
        ++m_signCount;
        QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_detached(bytes(sig), nullptr, reinterpret_cast<const unsigned char *>(message.constData()),
                             size_t(message.size()), reinterpret_cast<const unsigned char *>(m_secret.constData()));
        co_return sig;
    }

    QByteArray publicKeyBytes() const override
    {
        if (!m_keypair)
            throw StateError(QStringLiteral("No keypair loaded"));
        return hexDecode(m_keypair->publicKeyHex);
    }

    // Twelve words of the secret: "w" and one digest byte in hex each, from
    // SHA-256 over a label and the secret (the shape of the real phrase, not its words).
    QCoro::Task<QStringList> generateRecoveryPhrase() override
    {
        if (m_secret.isEmpty())
            throw StateError(QStringLiteral("No keypair loaded — call generateKeypair() or load() first"));
        QByteArray input = QByteArrayLiteral("velto-mnemonic-v1") + m_secret + QByteArray(1, '\0');
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(input.constData()),
                           static_cast<unsigned long long>(input.size()));
        QStringList words;
        for (int i = 0; i < 12; ++i)
            words << QStringLiteral("w%1").arg(digest[i], 2, 16, QLatin1Char('0'));
        m_lastPhrase = words;
        co_return words;
    }

    QCoro::Task<bool> verifyRecoveryPhrasePrefix(QStringList words) override
    {
        co_return m_lastPhrase.size() == 12 && words.size() == 3 && words == m_lastPhrase.mid(0, 3);
    }

private:
    static unsigned char *bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

    PublicKeypair hold(const QByteArray &sk, const QByteArray &pk)
    {
        wipe();
        m_secret = sk;
        m_secret.detach();
        m_keypair = PublicKeypair{hexEncode(pk)};
        return *m_keypair;
    }
    void wipe()
    {
        if (!m_secret.isEmpty())
            sodium_memzero(m_secret.data(), size_t(m_secret.size()));
        m_secret.clear();
    }

    std::shared_ptr<SecretStore> m_store;
    QString m_storageKey;
    QByteArray m_secret;
    std::optional<PublicKeypair> m_keypair;
    QStringList m_lastPhrase;
    int m_signCount = 0;
};

} // namespace velto::test
