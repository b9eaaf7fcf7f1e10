#include "wallet/wallet_service.h"
#include "crypto/bridge/native_api.h"
#include "foundation/foundation_providers.h"

namespace velto {

QCoro::Task<std::optional<QByteArray>> WalletService::storedSecret(const QString &spaceKey)
{
    const std::optional<QString> stored = co_await m_credentials->read(storageKey(spaceKey));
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
    co_await m_credentials->write(storageKey(spaceKey), QString::fromLatin1(made.first.toBase64()));
    co_return WalletOk<QString>{made.second};
}

std::shared_ptr<WalletService> walletServiceProvider(AppContainer &c)
{
    return c.get(walletServiceProviderKey,
                 [&c] { return std::make_shared<WalletService>(credentialStoreProvider(c)); });
}

} // namespace velto
