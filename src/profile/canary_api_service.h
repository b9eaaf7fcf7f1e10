#pragma once
// The service's two public documents: the warrant canary (a signed statement with
// the dates it is valid from and until) and the transparency report. Both are read
// without a login; the canary's signature is checked on the device.
#include "crypto/kt_gossip_service.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"

#include <QDateTime>
#include <QTimeZone>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

struct CanaryStatement {
    bool published = false;
    QString note;
    std::optional<QString> statement;
    std::optional<QString> effectiveAt;
    std::optional<QString> expiryAt;
    std::optional<QString> signature; // base64url without padding
    std::optional<QString> publicKey; // base64url without padding
    std::optional<QString> canonical; // the exact text the service signed

    bool operator==(const CanaryStatement &) const = default;
    static CanaryStatement fromJson(const Json &json);
};

struct TransparencyReport {
    bool published = false;
    QString note;
    std::optional<QString> period;
    std::optional<qint64> governmentRequests;
    std::optional<qint64> dataDisclosures;
    std::optional<qint64> accountsAffected;

    static TransparencyReport fromJson(const Json &json);
};

// pinned: valid under the build's canary key. unpinned: valid only under the key
// the statement carries itself, which anyone could have put there, so it proves
// nothing about who wrote it. failed: invalid or undecodable. absent: nothing to check.
enum class CanarySignatureState { Pinned, Unpinned, Failed, Absent };

// Which of the shown values the signature covers. The signature covers the
// canonical text only; a statement or a stamp counts as the canary's own only when
// the canonical text (a JSON object) holds the same value under the same key.
struct CanarySignedFields {
    bool statement = false;
    bool effectiveAt = false;
    bool expiryAt = false;
};
CanarySignedFields canarySignedFields(const CanaryStatement &statement);

// Where a published canary stands at `nowUtc`, from its signed stamps.
enum class CanaryStanding {
    Current,         // effective, not expired
    NotYetEffective, // the signed effective stamp lies ahead
    Expired,         // the signed expiry stamp has passed
    Unverifiable,    // no signed effective stamp that parses
};
CanaryStanding canaryStanding(const CanaryStatement &statement, const QDateTime &nowUtc);

// The canary's Ed25519 check: `configuredKey` (base64url, empty when the build has
// none) wins over the statement's own key. Never fails.
QCoro::Task<CanarySignatureState> verifyCanarySignature(CanaryStatement statement, QString configuredKey,
                                                        SignatureVerifier verify);

// The canary key of this build (base64url without padding; empty when not set).
QString configuredCanaryPublicKey();

class CanaryApiService {
public:
    explicit CanaryApiService(const QString &apiBase);
    // GET /kt/canary and GET /kt/transparency; a missing or non-object body, or a
    // field of the wrong type, fails.
    QCoro::Task<CanaryStatement> fetchCanary() const;
    QCoro::Task<TransparencyReport> fetchTransparency() const;

private:
    std::shared_ptr<const RestClient> m_client;
};

} // namespace velto
