/*
 * Reads the warrant canary and the transparency report and judges the canary on the device.
 * fromJson turns each reply into a struct; canarySignedFields reparses the signed canonical text
 * to find which shown fields it vouches for; canaryStanding places the canary in time using only
 * those signed stamps; verifyCanarySignature checks the signature over the canonical text with a
 * verifier passed in. Both fetches share one client with a 10 s receive timeout and no auth
 * header.
 */
#include "profile/canary_api_service.h"

#include "profile/profile_build_config.h"
#include "foundation/codec.h"

namespace velto {

CanaryStatement CanaryStatement::fromJson(const Json &json)
{
    const JsonReader r(json, "CanaryStatement");
    CanaryStatement s;
    s.published = r.boolOr("published", false);
    s.note = r.stringOr("note", QString());
    s.statement = r.optString("statement");
    s.effectiveAt = r.optString("effective_at");
    s.expiryAt = r.optString("expiry_at");
    s.signature = r.optString("signature");
    s.publicKey = r.optString("public_key");
    s.canonical = r.optString("canonical");
    return s;
}

TransparencyReport TransparencyReport::fromJson(const Json &json)
{
    const JsonReader r(json, "TransparencyReport");
    TransparencyReport t;
    t.published = r.boolOr("published", false);
    t.note = r.stringOr("note", QString());
    t.period = r.optString("period");
    t.governmentRequests = r.optNumberAsInt("government_requests");
    t.dataDisclosures = r.optNumberAsInt("data_disclosures");
    t.accountsAffected = r.optNumberAsInt("accounts_affected");
    (void)r.optString("source");
    (void)r.optString("generated_at");
    return t;
}

CanarySignedFields canarySignedFields(const CanaryStatement &statement)
{
    CanarySignedFields out;
    // Without canonical text, or when it is not a JSON object, every flag stays false, so nothing
    // counts as signed.
    if (!statement.canonical)
        return out;
    Json canonical;
    try {
        canonical = parseJsonObject(statement.canonical->toUtf8(), "canary canonical text");
    } catch (const FormatError &) {
        return out;
    }
    // A field counts only when the statement has it and the canonical object holds an identical
    // string under the same key; a number or any other spelling fails.
    auto holds = [&canonical](const char *key, const std::optional<QString> &value) {
        if (!value)
            return false;
        const auto it = canonical.find(key);
        return it != canonical.end() && it->is_string() && qs(it->get<std::string>()) == *value;
    };
    out.statement = holds("statement", statement.statement);
    out.effectiveAt = holds("effective_at", statement.effectiveAt);
    out.expiryAt = holds("expiry_at", statement.expiryAt);
    return out;
}

namespace {
std::optional<QDateTime> parseStamp(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Tries ISO with milliseconds, then plain ISO, then a bare date; every result is turned into
    // UTC so it compares directly with nowUtc.
    QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*text, Qt::ISODate);
    if (!at.isValid()) {
        // A bare date counts from its first moment, in UTC.
        const QDate day = QDate::fromString(*text, Qt::ISODate);
        if (!day.isValid())
            return std::nullopt;
        at = QDateTime(day, QTime(0, 0), QTimeZone::utc());
    }
    return at.toUTC();
}
} // namespace

CanaryStanding canaryStanding(const CanaryStatement &statement, const QDateTime &nowUtc)
{
    const CanarySignedFields signedFields = canarySignedFields(statement);
    // The effective stamp is parsed only when the canonical text confirms it; an unsigned or
    // unreadable one gives Unverifiable.
    const std::optional<QDateTime> effective =
        signedFields.effectiveAt ? parseStamp(statement.effectiveAt) : std::nullopt;
    if (!effective)
        return CanaryStanding::Unverifiable;
    if (nowUtc < *effective)
        return CanaryStanding::NotYetEffective;
    // An expiry outside the signed text, or one that does not read, cannot vouch
    // for anything either.
    if (statement.expiryAt) {
        const std::optional<QDateTime> expiry = signedFields.expiryAt ? parseStamp(statement.expiryAt) : std::nullopt;
        if (!expiry)
            return CanaryStanding::Unverifiable;
        // Expiry is exclusive: at exactly the expiry moment the canary is Expired; with no expiry
        // at all it stays Current once effective.
        if (nowUtc >= *expiry)
            return CanaryStanding::Expired;
    }
    return CanaryStanding::Current;
}

QCoro::Task<CanarySignatureState> verifyCanarySignature(CanaryStatement statement, QString configuredKey,
                                                        SignatureVerifier verify)
{
    // Absent when there is nothing to check: unpublished, no signature, no canonical text, or no
    // key of either kind.
    if (!statement.published || !statement.signature || !statement.canonical)
        co_return CanarySignatureState::Absent;
    const bool pinned = !configuredKey.isEmpty();
    if (!pinned && !statement.publicKey)
        co_return CanarySignatureState::Absent;
    QByteArray key;
    QByteArray signature;
    try {
        // A pinned build key is always used in place of the statement's key; a base64url decode
        // failure in either value gives Failed, not Absent.
        key = base64UrlDecode(pinned ? configuredKey : *statement.publicKey);
        signature = base64UrlDecode(*statement.signature);
    } catch (const FormatError &) {
        co_return CanarySignatureState::Failed;
    }
    bool valid = false;
    try {
        // Any exception from the verifier counts as an invalid signature, so the task itself does
        // not throw.
        valid = co_await verify(key, statement.canonical->toUtf8(), signature);
    } catch (...) {
        valid = false;
    }
    if (!valid)
        co_return CanarySignatureState::Failed;
    co_return pinned ? CanarySignatureState::Pinned : CanarySignatureState::Unpinned;
}

QString configuredCanaryPublicKey() { return QStringLiteral(VELTO_CANARY_PUBLIC_KEY); }

namespace {
RestOptions canaryOptions(const QString &apiBase)
{
    RestOptions options;
    options.baseUrl = apiBase;
    options.receiveTimeoutMs = 10000;
    options.defaultHeaders = {{"Accept", "application/json"}};
    return options;
}
} // namespace

CanaryApiService::CanaryApiService(const QString &apiBase)
    : m_client(std::make_shared<RestClient>(canaryOptions(apiBase)))
{}

QCoro::Task<CanaryStatement> CanaryApiService::fetchCanary() const
{
    const std::shared_ptr<const RestClient> http = m_client;
    const RestResponse response = co_await http->get(QStringLiteral("/kt/canary"));
    co_return CanaryStatement::fromJson(response.jsonObject("canary"));
}

QCoro::Task<TransparencyReport> CanaryApiService::fetchTransparency() const
{
    const std::shared_ptr<const RestClient> http = m_client;
    const RestResponse response = co_await http->get(QStringLiteral("/kt/transparency"));
    co_return TransparencyReport::fromJson(response.jsonObject("transparency report"));
}

} // namespace velto
