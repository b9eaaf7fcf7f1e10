#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

// The public half of an identity keypair: lower-case hex, two digits per byte.
struct PublicKeypair {
    QString publicKeyHex;
    bool operator==(const PublicKeypair &) const = default;
};

// One identity keypair held in a secret store under one storage key. The native
// implementation lives in the crypto area; the session services only need this.
class IdentityKeypairService {
public:
    virtual ~IdentityKeypairService() = default;
    // A new keypair, stored under the storage key (replacing what was there) and held.
    virtual QCoro::Task<PublicKeypair> generateKeypair() = 0;
    // The stored keypair, or nothing when no secret is stored.
    virtual QCoro::Task<std::optional<PublicKeypair>> load() = 0;
    // The held keypair; when none is held, the result of load().
    virtual QCoro::Task<std::optional<PublicKeypair>> loadKeypair() = 0;
    // Signs with the held secret; a StateError when none is held.
    virtual QCoro::Task<QByteArray> sign(QByteArray message) = 0;
    // The held public key; a StateError "No keypair loaded" when none is held.
    virtual QByteArray publicKeyBytes() const = 0;

    // The twelve recovery words of the held secret, kept in memory as this
    // instance's last phrase; a StateError when no secret is held.
    virtual QCoro::Task<QStringList> generateRecoveryPhrase() = 0;
    // Whether `words` are exactly the first three words of the last phrase (false
    // before any phrase was made).
    virtual QCoro::Task<bool> verifyRecoveryPhrasePrefix(QStringList words) = 0;
};

// Makes the keypair service of one storage key ("velto.identity.secret.v1", ...).
using IdentityKeypairFactory = std::function<std::shared_ptr<IdentityKeypairService>(const QString &storageKey)>;

} // namespace velto
