#pragma once
#include "core/identity_keypair.h"
#include "foundation/secret_store.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace velto {

class CoreLib;

// One identity keypair made in the native library. The secret key lives in a
// SecretStore under one storage key; the public key is derived again after a
// restart. Instances that share a store and key share the stored secret, not what
// they hold in memory.
class FfiKeypairService final : public IdentityKeypairService {
public:
    static QString defaultStorageKey() { return QStringLiteral("velto.identity.secret.v1"); }

    // The secret lives in `store` under `storageKey`; every native call goes to `lib`.
    FfiKeypairService(QString storageKey, std::shared_ptr<SecretStore> store, std::shared_ptr<CoreLib> lib);

    QCoro::Task<PublicKeypair> generateKeypair() override;
    // A stored secret that the library rejects stays stored: it cannot be made
    // again, so the failure is passed on and the bytes are kept for a later repair.
    QCoro::Task<std::optional<PublicKeypair>> load() override;
    QCoro::Task<std::optional<PublicKeypair>> loadKeypair() override;
    QCoro::Task<QByteArray> sign(QByteArray message) override;
    QByteArray publicKeyBytes() const override;

    // The twelve words of the held secret; kept as the last phrase of this instance.
    QCoro::Task<QStringList> generateRecoveryPhrase() override;
    // Whether `words` are exactly the first three words of the last phrase.
    QCoro::Task<bool> verifyRecoveryPhrasePrefix(QStringList words) override;

    const QString &storageKey() const { return m_storageKey; }

private:
    std::shared_ptr<CoreLib> m_lib;
    QString m_storageKey;
    std::shared_ptr<SecretStore> m_store;
    std::optional<QByteArray> m_secret;
    std::optional<PublicKeypair> m_keypair;
    std::optional<QStringList> m_lastPhrase;
};

} // namespace velto
