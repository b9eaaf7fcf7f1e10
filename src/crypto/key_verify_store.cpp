/*
 * Keeps one verification record per space and peer as JSON in the secret store, and derives the
 * peer's verification state from it. read returns none for values it cannot decode or parse, and
 * write stores a fresh record. markChanged stamps an existing record only once, and from then on
 * resolveState reports that record as changed.
 */
#include "crypto/key_verify_store.h"

#include "foundation/codec.h"
#include "foundation/errors.h"

namespace velto {

QString keyVerifyStateText(KeyVerifyState state)
{
    // Unverified falls through to the shared return, so any value outside the three named ones
    // also reads as "unverified".
    switch (state) {
    case KeyVerifyState::Verified:
        return QStringLiteral("verified");
    case KeyVerifyState::Changed:
        return QStringLiteral("changed");
    case KeyVerifyState::Unverified:
        break;
    }
    return QStringLiteral("unverified");
}

std::optional<VerifiedRecord> VerifiedRecord::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    auto text = [&json](const char *key) -> std::optional<QString> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return qs(it->get<std::string>());
    };
    auto fp = text("verifiedFp");
    auto ik = text("peerIk");
    auto at = text("at");
    if (!fp || !ik || !at)
        return std::nullopt;
    // A missing or non-text changedAt becomes empty, which means no change.
    return VerifiedRecord{*fp, *ik, *at, text("changedAt").value_or(QString())};
}

Json VerifiedRecord::toJson() const
{
    Json j = Json::object();
    j["verifiedFp"] = ss(verifiedFp);
    j["peerIk"] = ss(peerIk);
    j["at"] = ss(at);
    if (!changedAt.isEmpty())
        j["changedAt"] = ss(changedAt);
    return j;
}

QString KeyVerifyStore::storeKey(VeltoSpace space, const QString &peerAccountId)
{
    return QStringLiteral("velto.keyverify.") + veltoSpaceText(space) + QLatin1Char('.') + peerAccountId +
           QStringLiteral(".v1");
}

QCoro::Task<std::optional<VerifiedRecord>> KeyVerifyStore::read(VeltoSpace space, QString peerAccountId)
{
    const auto store = m_store;
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await store->read(storeKey(space, peerAccountId));
    } catch (const FormatError &) {
        // The store holds something it cannot decode: an unreadable record, not a
        // failure of the store.
        co_return std::nullopt;
    }
    // Bytes that are not valid UTF-8 are treated like an absent record instead of being passed to
    // the JSON parser.
    if (!bytes || !isValidUtf8(*bytes))
        co_return std::nullopt;
    Json json;
    try {
        json = parseJson(*bytes);
    } catch (const FormatError &) {
        co_return std::nullopt;
    }
    co_return VerifiedRecord::fromJson(json);
}

QCoro::Task<> KeyVerifyStore::write(VeltoSpace space, QString peerAccountId, VerifiedRecord record)
{
    if (record.peerIk.isEmpty())
        throw ArgumentError(QStringLiteral("a verification record needs the peer's identity key"));
    const auto store = m_store;
    co_await store->write(storeKey(space, peerAccountId), dumpJson(record.toJson()));
}

QCoro::Task<> KeyVerifyStore::markChanged(VeltoSpace space, QString peerAccountId, QString at)
{
    const auto store = m_store;
    // Goes through read, so an unreadable stored value counts as no record and nothing is written.
    std::optional<VerifiedRecord> record = co_await read(space, peerAccountId);
    // Only the first change is stamped: a record that already carries changedAt keeps its original
    // time.
    if (!record || !record->changedAt.isEmpty())
        co_return;
    record->changedAt = at;
    co_await store->write(storeKey(space, peerAccountId), dumpJson(record->toJson()));
}

KeyVerifyState KeyVerifyStore::resolveState(const QString &currentIdentityKey,
                                            const std::optional<VerifiedRecord> &record)
{
    if (!record)
        return KeyVerifyState::Unverified;
    if (!record->changedAt.isEmpty())
        return KeyVerifyState::Changed;
    // Example: a record with peerIk "abc" and no changedAt gives Verified for current key "abc",
    // and Changed for "abd" or for an empty key.
    if (!currentIdentityKey.isEmpty() && record->peerIk == currentIdentityKey)
        return KeyVerifyState::Verified;
    return KeyVerifyState::Changed;
}

} // namespace velto
