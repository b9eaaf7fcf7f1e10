#pragma once
// Which identity key of a peer the user has verified, and how the peer's current
// key compares with it.
#include "core/auth_session.h"
#include "foundation/json.h"
#include "foundation/secret_store.h"

#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

enum class KeyVerifyState { Unverified, Verified, Changed };

QString keyVerifyStateText(KeyVerifyState state); // "unverified", "verified", "changed"

// The record of one verification, stored as a UTF-8 JSON object with camel-case keys.
struct VerifiedRecord {
    QString verifiedFp; // the fingerprint the user verified
    QString peerIk;     // the peer's identity key then: base64url without padding
    QString at;         // when the verification happened
    // When a device identity of the peer changed after the verification (empty:
    // none). A record with a change never counts as verified again; a new
    // verification writes a new record.
    QString changedAt = {};

    bool operator==(const VerifiedRecord &) const = default;

    // None when any of the three keys is missing or not text; "changedAt" is read
    // when it is text.
    static std::optional<VerifiedRecord> fromJson(const Json &json);
    // "verifiedFp", "peerIk", "at", in this order, then "changedAt" when set.
    Json toJson() const;
};

class KeyVerifyStore {
public:
    explicit KeyVerifyStore(std::shared_ptr<SecretStore> store) : m_store(std::move(store)) {}

    // "velto.keyverify." + space + "." + peer + ".v1"
    static QString storeKey(VeltoSpace space, const QString &peerAccountId);

    // The stored record, or none when nothing is stored or the stored value is not a
    // readable record. Failures of the store itself reach the caller.
    QCoro::Task<std::optional<VerifiedRecord>> read(VeltoSpace space, QString peerAccountId);

    // Stores the record of a verification the user has just made. The identity key
    // must be the non-empty base64url form that `resolveState` compares with; an
    // empty one is an ArgumentError, since it would match "no key known".
    QCoro::Task<> write(VeltoSpace space, QString peerAccountId, VerifiedRecord record);

    // Marks the peer's record, if there is one, as changed at `at`: the end-to-end
    // manager does this when a device identity of the peer changes. Without a record
    // nothing is written (there was nothing verified to reset).
    QCoro::Task<> markChanged(VeltoSpace space, QString peerAccountId, QString at);

    // No record: unverified. A record marked changed: changed. The current key equal
    // to the recorded one (exact text): verified. Otherwise changed; an empty current
    // key (no device known) never counts as verified.
    static KeyVerifyState resolveState(const QString &currentIdentityKey, const std::optional<VerifiedRecord> &record);

    const std::shared_ptr<SecretStore> &store() const { return m_store; }

private:
    std::shared_ptr<SecretStore> m_store;
};

} // namespace velto
