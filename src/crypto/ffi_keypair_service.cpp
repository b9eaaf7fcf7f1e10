#include "crypto/ffi_keypair_service.h"
#include "foundation/codec.h"
#include "foundation/errors.h"
#include "crypto/bridge/core_lib.h"
#include "crypto/bridge/native_api.h"
#include "crypto/recovery_phrase.h"

namespace velto {

namespace {

// Two hex digits per pair; an odd last digit is ignored.
QByteArray hexToBytes(const QString &hex) { return hexDecode(hex.left(hex.size() - hex.size() % 2)); }

} // namespace

FfiKeypairService::FfiKeypairService(QString storageKey, std::shared_ptr<SecretStore> store,
                                     std::shared_ptr<CoreLib> lib)
    : m_lib(std::move(lib)), m_storageKey(std::move(storageKey)), m_store(std::move(store))
{
    if (!m_lib || !m_store)
        throw ArgumentError(QStringLiteral("FfiKeypairService needs a native library and a secret store"));
}

QCoro::Task<PublicKeypair> FfiKeypairService::generateKeypair()
{
    auto [publicKey, secretKey] = co_await m_lib->api().generateIdentity();
    co_await m_store->write(m_storageKey, secretKey);
    PublicKeypair keypair{hexEncode(publicKey)};
    m_secret = secretKey;
    m_keypair = keypair;
    co_return keypair;
}

QCoro::Task<std::optional<PublicKeypair>> FfiKeypairService::load()
{
    const std::optional<QByteArray> stored = co_await m_store->read(m_storageKey);
    if (!stored)
        co_return std::nullopt;
    // A VeltoCryptoError here means the library does not accept the stored bytes.
    // They are the account's only copy of its identity secret, so they stay where
    // they are and the caller gets the error.
    const QByteArray publicKey = co_await m_lib->api().publicFromSecret(*stored);
    PublicKeypair keypair{hexEncode(publicKey)};
    m_secret = *stored;
    m_keypair = keypair;
    co_return keypair;
}

QCoro::Task<std::optional<PublicKeypair>> FfiKeypairService::loadKeypair()
{
    if (m_keypair)
        co_return std::optional<PublicKeypair>(m_keypair); // a copy: QCoro moves from a co_returned lvalue
    co_return co_await load();
}

QCoro::Task<QByteArray> FfiKeypairService::sign(QByteArray message)
{
    if (!m_secret)
        throw StateError(QStringLiteral("No keypair — call generateKeypair() or load() first"));
    co_return co_await m_lib->api().sign(*m_secret, std::move(message));
}

QByteArray FfiKeypairService::publicKeyBytes() const
{
    if (!m_keypair)
        throw StateError(QStringLiteral("No keypair loaded"));
    return hexToBytes(m_keypair->publicKeyHex);
}

QCoro::Task<QStringList> FfiKeypairService::generateRecoveryPhrase()
{
    if (!m_secret)
        throw StateError(QStringLiteral("No keypair loaded — call generateKeypair() or load() first"));
    m_lastPhrase = mnemonicFromEntropy(*m_secret);
    co_return QStringList(*m_lastPhrase); // a copy: QCoro moves from a co_returned lvalue
}

QCoro::Task<bool> FfiKeypairService::verifyRecoveryPhrasePrefix(QStringList words)
{
    if (!m_lastPhrase || words.size() != 3)
        co_return false;
    co_return words[0] == (*m_lastPhrase)[0] && words[1] == (*m_lastPhrase)[1] && words[2] == (*m_lastPhrase)[2];
}

} // namespace velto
