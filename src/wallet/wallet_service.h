#pragma once
// The holder of each space's wallet secret. The secret lives only in the credential
// store, under "wallet_privkey::" + space key, as padded standard base64 of the
// bytes the native library generated; nothing else reads it and it is never sent.
// Expected failures come back as values with a short text for the user.
#include "foundation/app_container.h"
#include "foundation/credential_store.h"
#include "wallet/wallet_results.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class WalletService {
public:
    static inline const QString kNoWallet = QStringLiteral("지갑 없음");
    static inline const QString kBtcDerivationFailed = QStringLiteral("BTC 주소 파생 실패: ");

    // `memoryOnly`, when given, says whether the store keeps values for this run only
    // (no OS store on this machine): a wallet key kept that way would be lost with
    // its funds at exit, so the wallet then fails as the store itself would.
    explicit WalletService(std::shared_ptr<CredentialStore> credentials, std::function<bool()> memoryOnly = {})
        : m_credentials(std::move(credentials)), m_memoryOnly(std::move(memoryOnly))
    {}
    virtual ~WalletService() = default;

    static QString storageKey(const QString &spaceKey) { return QStringLiteral("wallet_privkey::") + spaceKey; }

    // The Base address of the space's wallet; "지갑 없음" when the space has none.
    // Failures of the store, of the stored text or of the native library are thrown.
    virtual QCoro::Task<WalletResult<QString>> address(QString spaceKey);
    // Makes the space's wallet unless it has one; either way its Base address.
    virtual QCoro::Task<WalletResult<QString>> createWallet(QString spaceKey);
    // The bech32 Bitcoin address of the same secret; "지갑 없음" when the space has
    // none, and every other failure as "BTC 주소 파생 실패: " and its text.
    virtual QCoro::Task<WalletResult<QString>> btcAddress(QString spaceKey);
    // The 65-byte signature r || s || v (v the recovery id) of a 32-byte digest;
    // "지갑 없음" when the space has none; other failures are thrown.
    virtual QCoro::Task<WalletResult<QByteArray>> signDigest(QString spaceKey, QByteArray digest);

private:
    QCoro::Task<std::optional<QByteArray>> storedSecret(const QString &spaceKey);
    void refuseMemoryOnlyStore() const;
    std::shared_ptr<CredentialStore> m_credentials;
    std::function<bool()> m_memoryOnly;
};

// Kept: one service over the platform credential store.
VELTO_PROVIDER_KEY(walletServiceProvider, WalletService);
std::shared_ptr<WalletService> walletServiceProvider(AppContainer &c);

} // namespace velto
