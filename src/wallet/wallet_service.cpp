#include "wallet/wallet_service.h"
#include "crypto/bridge/native_api.h"
#include "foundation/foundation_providers.h"
#include "platform/keychain_credential_store.h"
#include "platform/platform_providers.h"

namespace velto {

void WalletService::refuseMemoryOnlyStore() const
{
    if (m_memoryOnly && m_memoryOnly())
        throw CredentialStoreError(CredentialStoreError::Code::Unavailable,
                                   QStringLiteral("the OS credential store is unavailable; a wallet key is never "
                                                  "kept for one run only"));
}

QCoro::Task<std::optional<QByteArray>> WalletService::storedSecret(const QString &spaceKey)
{
    const std::optional<QString> stored = co_await m_credentials->read(storageKey(spaceKey));
    // A store that fell back to memory answers "nothing stored" for a key it cannot
    // reach: that is no proof that the space has no wallet.
    refuseMemoryOnlyStore();
    if (!stored)
        co_return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw FormatError(QStringLiteral("the stored wallet secret of %1 is not base64").arg(spaceKey));
    co_return QByteArray(decoded.decoded);
}

QCoro::Task<WalletResult<QString>> WalletService::address(QString spaceKey)
{
    const std::optional<QByteArray> secret = co_await storedSecret(spaceKey);
    if (!secret)
        co_return WalletUnavailable<QString>{kNoWallet};
    const QString derived = co_await walletAddressFromSecret(*secret);
    co_return WalletOk<QString>{derived};
}

QCoro::Task<WalletResult<QString>> WalletService::createWallet(QString spaceKey)
{
    if (const std::optional<QByteArray> secret = co_await storedSecret(spaceKey)) {
        const QString derived = co_await walletAddressFromSecret(*secret);
        co_return WalletOk<QString>{derived};
    }
    const std::pair<QByteArray, QString> made = co_await walletGenerate();
    refuseMemoryOnlyStore();
    co_await m_credentials->write(storageKey(spaceKey), QString::fromLatin1(made.first.toBase64()));
    // Lost on the way: the key went to memory only, and nobody must pay into it.
    refuseMemoryOnlyStore();
    co_return WalletOk<QString>{made.second};
}

QCoro::Task<WalletResult<QString>> WalletService::btcAddress(QString spaceKey)
{
    try {
        const std::optional<QByteArray> secret = co_await storedSecret(spaceKey);
        if (!secret)
            co_return WalletUnavailable<QString>{kNoWallet};
        const QString derived = co_await btcAddressFromSecret(*secret);
        co_return WalletOk<QString>{derived};
    } catch (...) {
        co_return WalletUnavailable<QString>{kBtcDerivationFailed + errorText(std::current_exception())};
    }
}

QCoro::Task<WalletResult<QByteArray>> WalletService::signDigest(QString spaceKey, QByteArray digest)
{
    const std::optional<QByteArray> secret = co_await storedSecret(spaceKey);
    if (!secret)
        co_return WalletUnavailable<QByteArray>{kNoWallet};
    const QByteArray signature = co_await walletSignDigest(*secret, digest);
    co_return WalletOk<QByteArray>{signature};
}

std::shared_ptr<WalletService> walletServiceProvider(AppContainer &c)
{
    return c.get(walletServiceProviderKey, [&c] {
        std::function<bool()> memoryOnly;
        if (const std::shared_ptr<FallbackCredentialStore> fallback = credentialStoreFallbackProvider(c))
            memoryOnly = [weak = std::weak_ptr<FallbackCredentialStore>(fallback)] {
                const auto store = weak.lock();
                return store && store->usingMemoryFallback();
            };
        return std::make_shared<WalletService>(credentialStoreProvider(c), std::move(memoryOnly));
    });
}

} // namespace velto
