/*
 * Seals and opens local values with libsodium's XChaCha20-Poly1305, each sealed value laid out as
 * nonce, then ciphertext with its tag, and loads or makes the one device key that SealingKeySource
 * keeps in the credential store as base64 text. Every function that calls libsodium first passes
 * ensureSodium, so initialisation comes before any random bytes or cipher call.
 * SealingKeySource::key reads the store until one read succeeds and then answers from what it
 * remembered.
 */
#include "foundation/local_seal.h"

#include "foundation/codec.h"

#include <sodium.h>

namespace velto {

namespace {

void ensureSodium()
{
    // The function-local static runs sodium_init once; a failed start is remembered, and every
    // later call throws again without retrying.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw StateError(QStringLiteral("libsodium failed to initialise"));
}

const unsigned char *bytesOf(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == SealingKey::kBytes);

} // namespace

SealingKey::SealingKey(QByteArray bytes) : m_bytes(std::move(bytes))
{
    if (m_bytes.size() != kBytes)
        throw SealingKeyDamaged(QStringLiteral("a sealing key must be %1 bytes").arg(kBytes));
}

SealingKey::~SealingKey() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }

std::shared_ptr<const SealingKey> makeRandomSealingKey()
{
    ensureSodium();
    QByteArray bytes(SealingKey::kBytes, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    auto key = std::make_shared<const SealingKey>(bytes);
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    return key;
}

QByteArray sealLocalValue(const SealingKey &key, const QByteArray &plaintext, const QByteArray &associatedData)
{
    ensureSodium();
    // This is room for the worst case: a 10-byte plaintext gets 24 + 10 + 16 = 50 bytes, and the
    // resize below trims to what the cipher reports written.
    QByteArray out(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written, bytesOf(plaintext),
                                               size_t(plaintext.size()), bytesOf(associatedData),
                                               size_t(associatedData.size()), nullptr, nonce, bytesOf(key.bytes()));
    out.resize(kNonceBytes + qsizetype(written));
    return out;
}

std::optional<QByteArray> openLocalValue(const SealingKey &key, const QByteArray &sealed,
                                         const QByteArray &associatedData)
{
    ensureSodium();
    // Anything shorter than a nonce plus a tag (40 bytes) cannot hold even an empty value, so it
    // reads as none without a cipher call.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    QByteArray out(sealed.size() - kNonceBytes - kTagBytes, Qt::Uninitialized);
    unsigned long long written = 0;
    const unsigned char *nonce = bytesOf(sealed);
    // The cipher input is everything after the nonce, ciphertext and tag together; a wrong key,
    // other associated data or altered bytes make the call fail, which reads as none.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(out.data()), &written, nullptr,
                                                   nonce + kNonceBytes, size_t(sealed.size() - kNonceBytes),
                                                   bytesOf(associatedData), size_t(associatedData.size()), nonce,
                                                   bytesOf(key.bytes())) != 0)
        return std::nullopt;
    out.resize(qsizetype(written));
    return out;
}

QCoro::Task<std::shared_ptr<const SealingKey>> SealingKeySource::key(bool create)
{
    // m_known is set only after a stored key passed both checks or nothing was stored, so a thrown
    // store failure or damaged key is met again by the next call, which reads the store once more.
    if (!m_known) {
        const std::optional<QString> stored = co_await m_credentials->read(m_credentialKey);
        if (stored) {
            QByteArray bytes;
            try {
                bytes = base64Decode(*stored);
            } catch (const FormatError &) {
                throw SealingKeyDamaged(QStringLiteral("the stored sealing key is not base64"));
            }
            // A wrong length counts as damage, not absence: it throws instead of making a new key,
            // and the decoded bytes are wiped first.
            if (bytes.size() != SealingKey::kBytes) {
                sodium_memzero(bytes.data(), size_t(bytes.size()));
                throw SealingKeyDamaged(QStringLiteral("the stored sealing key has %1 bytes, not %2")
                                            .arg(bytes.size())
                                            .arg(SealingKey::kBytes));
            }
            m_key = std::make_shared<const SealingKey>(bytes);
            sodium_memzero(bytes.data(), size_t(bytes.size()));
        }
        m_known = true;
    }
    // Without create, a missing key stays missing and the caller gets a null pointer.
    if (!m_key && create) {
        ensureSodium();
        QByteArray bytes(SealingKey::kBytes, Qt::Uninitialized);
        randombytes_buf(bytes.data(), size_t(bytes.size()));
        auto made = std::make_shared<const SealingKey>(bytes);
        QString text = base64Encode(bytes);
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        // Kept only once the store holds it: a failed write leaves no key behind.
        co_await m_credentials->write(m_credentialKey, text);
        m_key = std::move(made);
    }
    co_return std::shared_ptr<const SealingKey>(m_key);
}

} // namespace velto
