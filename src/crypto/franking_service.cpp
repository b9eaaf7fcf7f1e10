#include "crypto/franking_service.h"

#include "foundation/codec.h"
#include "foundation/errors.h"
#include "crypto/bridge/native_api.h"

#include <sodium.h>

namespace velto {

FrankingProof FrankingProof::fromBytes(const QByteArray &openingKey, const QByteArray &plaintext)
{
    return {base64UrlNoPad(openingKey), base64UrlNoPad(plaintext)};
}

Json FrankingProof::toJson() const
{
    Json j = Json::object();
    j["opening_key_b64"] = ss(openingKeyB64);
    j["plaintext_b64"] = ss(plaintextB64);
    return j;
}

FrankingService::RandomSource FrankingService::systemRandom()
{
    return [](int length) {
        if (sodium_init() < 0)
            throw StateError(QStringLiteral("the secure random source is unavailable"));
        QByteArray bytes(length, Qt::Uninitialized);
        randombytes_buf(bytes.data(), size_t(bytes.size()));
        return bytes;
    };
}

FrankingService::FrankingService(std::shared_ptr<SecretStore> store, RandomSource random, std::shared_ptr<Clock> clock)
    : m_store(std::move(store)), m_random(std::move(random)),
      m_clock(clock ? std::move(clock) : std::static_pointer_cast<Clock>(std::make_shared<SystemClock>()))
{}

qint64 FrankingService::dayNumber(qint64 ms)
{
    constexpr qint64 kDayMs = 86400000;
    return ms >= 0 ? ms / kDayMs : -((-ms + kDayMs - 1) / kDayMs);
}

namespace {
QString keyPart(const QString &id)
{
    QString out = id;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('.'), QLatin1String("%2E"));
    return out;
}
} // namespace

QString FrankingService::openingKeyKey(const QString &conversationId, const QString &messageId, qint64 day)
{
    return QStringLiteral("velto.frank.") + keyPart(conversationId) + QLatin1Char('.') + keyPart(messageId) +
           QLatin1Char('.') + QString::number(day);
}

QString FrankingService::envelopeKey(const QString &conversationId, const QString &messageId, qint64 day)
{
    return QStringLiteral("velto.frank.env.") + keyPart(conversationId) + QLatin1Char('.') + keyPart(messageId) +
           QLatin1Char('.') + QString::number(day);
}

QCoro::Task<FrankCommitResult> FrankingService::commit(QByteArray plaintext) const
{
    QByteArray openingKey = m_random(kOpeningKeyBytes);
    if (openingKey.size() != kOpeningKeyBytes)
        throw StateError(
            QStringLiteral("the random source gave %1 bytes, not %2").arg(openingKey.size()).arg(kOpeningKeyBytes));
    QByteArray commitment = co_await frankCommit(openingKey, std::move(plaintext));
    co_return FrankCommitResult{std::move(openingKey), std::move(commitment)};
}

QCoro::Task<> FrankingService::store(KeyOf keyOf, QString conversationId, QString messageId, QByteArray value) const
{
    const auto secrets = m_store;
    co_await secrets->write(keyOf(conversationId, messageId, dayNumber(m_clock->nowMs())), std::move(value));
}

QCoro::Task<std::optional<QByteArray>> FrankingService::load(KeyOf keyOf, QString conversationId,
                                                             QString messageId) const
{
    const auto secrets = m_store; // the screen that made this service may close meanwhile
    const qint64 today = dayNumber(m_clock->nowMs());
    for (qint64 day = today; day > today - kLookupDays; --day) {
        if (auto value = co_await secrets->read(keyOf(conversationId, messageId, day)))
            co_return value;
    }
    co_return std::nullopt;
}

QCoro::Task<> FrankingService::storeOpeningKey(QString conversationId, QString messageId, QByteArray openingKey) const
{
    return store(&openingKeyKey, std::move(conversationId), std::move(messageId), std::move(openingKey));
}

QCoro::Task<> FrankingService::storeEnvelope(QString conversationId, QString messageId, QByteArray plaintext) const
{
    return store(&envelopeKey, std::move(conversationId), std::move(messageId), std::move(plaintext));
}

QCoro::Task<std::optional<QByteArray>> FrankingService::loadOpeningKey(QString conversationId, QString messageId) const
{
    return load(&openingKeyKey, std::move(conversationId), std::move(messageId));
}

QCoro::Task<std::optional<QByteArray>> FrankingService::loadEnvelope(QString conversationId, QString messageId) const
{
    return load(&envelopeKey, std::move(conversationId), std::move(messageId));
}

} // namespace velto
