#pragma once
// The holder of each space's wallet secret. The secret lives only in the credential
// store, under "wallet_privkey::" + space key, as padded standard base64 of the
// bytes the native library generated; nothing else reads it and it is never sent.
// Expected failures come back as values with a short text for the user.
#include "foundation/app_container.h"
#include "foundation/credential_store.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>
#include <variant>

namespace velto {

template <class T>
struct WalletOk {
    T value;
};
template <class T>
struct WalletUnavailable {
    QString message;
};
template <class T>
using WalletResult = std::variant<WalletOk<T>, WalletUnavailable<T>>;

class WalletService {
public:
    static inline const QString kNoWallet = QStringLiteral("지갑 없음");

    explicit WalletService(std::shared_ptr<CredentialStore> credentials) : m_credentials(std::move(credentials)) {}
    virtual ~WalletService() = default;

    static QString storageKey(const QString &spaceKey) { return QStringLiteral("wallet_privkey::") + spaceKey; }

    // The Base address of the space's wallet; "지갑 없음" when the space has none.
    // Failures of the store, of the stored text or of the native library are thrown.
    virtual QCoro::Task<WalletResult<QString>> address(QString spaceKey);
    // Makes the space's wallet unless it has one; either way its Base address.
    virtual QCoro::Task<WalletResult<QString>> createWallet(QString spaceKey);

private:
    QCoro::Task<std::optional<QByteArray>> storedSecret(const QString &spaceKey);
    std::shared_ptr<CredentialStore> m_credentials;
};

// Kept: one service over the platform credential store.
VELTO_PROVIDER_KEY(walletServiceProvider, WalletService);
std::shared_ptr<WalletService> walletServiceProvider(AppContainer &c);

} // namespace velto
