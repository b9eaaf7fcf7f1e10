#pragma once
// Message franking: a commitment to each sent plaintext under a fresh opening key,
// and the local keeping of that key and plaintext so that a later abuse report can
// reveal both to the service, which checks them against the tag it stored.
#include "foundation/clock.h"
#include "foundation/json.h"
#include "foundation/secret_store.h"

#include <QByteArray>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

struct FrankCommitResult {
    QByteArray openingKey; // 32 bytes
    QByteArray commitment; // as the native library returns it
};

// The franking evidence of one message for a report.
struct FrankingProof {
    QString openingKeyB64; // unpadded base64url
    QString plaintextB64;  // unpadded base64url of the exact committed bytes

    bool operator==(const FrankingProof &) const = default;

    static FrankingProof fromBytes(const QByteArray &openingKey, const QByteArray &plaintext);
    // {"opening_key_b64", "plaintext_b64"}
    Json toJson() const;
};

class FrankingService {
public:
    // Fills a buffer of the given length with cryptographically secure random bytes.
    using RandomSource = std::function<QByteArray(int length)>;
    // The platform's secure random source.
    static RandomSource systemRandom();

    // Values are kept per whole UTC day of `clock` (the system clock when none).
    explicit FrankingService(std::shared_ptr<SecretStore> store, RandomSource random = systemRandom(),
                             std::shared_ptr<Clock> clock = nullptr);

    // A fresh 32-byte opening key and the native commitment to `plaintext` under it.
    QCoro::Task<FrankCommitResult> commit(QByteArray plaintext) const;

    QCoro::Task<> storeOpeningKey(QString conversationId, QString messageId, QByteArray openingKey) const;
    QCoro::Task<> storeEnvelope(QString conversationId, QString messageId, QByteArray plaintext) const;

    // The value kept for the message on one of the last 31 days (today first), or
    // none. A failing read ends the lookup with its failure.
    QCoro::Task<std::optional<QByteArray>> loadOpeningKey(QString conversationId, QString messageId) const;
    QCoro::Task<std::optional<QByteArray>> loadEnvelope(QString conversationId, QString messageId) const;

    // Whole UTC days since the epoch at `ms` milliseconds since the epoch.
    static qint64 dayNumber(qint64 ms);
    // The storage keys: "velto.frank." (opening keys) or "velto.frank.env." (plaintexts)
    // + conversation + "." + message + "." + day. Ids travel from the service, so a
    // "." (and the escape "%") inside an id is percent-encoded: every pair of ids then
    // has keys of its own, and ordinary ids keep the plain form.
    static QString openingKeyKey(const QString &conversationId, const QString &messageId, qint64 day);
    static QString envelopeKey(const QString &conversationId, const QString &messageId, qint64 day);

    static constexpr int kOpeningKeyBytes = 32;
    static constexpr int kLookupDays = 31;

    // What was kept on each day is listed under "velto.frank.day." + day + ".v1" (a
    // JSON list of [conversation, message] pairs), and the days that have a list
    // under "velto.frank.days.v1". A lookup finds a value for 31 days (the day of
    // writing and the 30 after it) and never again; every store removes the values,
    // and the list, of days that no lookup can reach any more, so the credential
    // store holds about a month of sent messages and no more.
    static QString dayIndexKey(qint64 day);
    static QString daysKey();

private:
    using KeyOf = QString (*)(const QString &, const QString &, qint64);
    QCoro::Task<> store(KeyOf keyOf, QString conversationId, QString messageId, QByteArray value) const;
    static QCoro::Task<> index(std::shared_ptr<SecretStore> secrets, QString conversationId, QString messageId,
                               qint64 day);
    static QCoro::Task<> prune(std::shared_ptr<SecretStore> secrets, qint64 today);
    QCoro::Task<std::optional<QByteArray>> load(KeyOf keyOf, QString conversationId, QString messageId) const;

    std::shared_ptr<SecretStore> m_store;
    RandomSource m_random;
    std::shared_ptr<Clock> m_clock;
};

} // namespace velto
