#include "wallet/payment_records.h"

#include <functional>

namespace velto {

namespace {

qint64 chainIdOf(const JsonReader &r)
{
    const std::optional<qint64> id = r.optNumberAsInt("chainId");
    if (!id)
        r.fail("chainId", "number");
    // A chain id names a network; none is zero or below.
    if (*id <= 0)
        r.fail("chainId", "positive chain id");
    return *id;
}

// "0x" and exactly `digits` hexadecimal digits, either case.
bool paymentHexOfLength(const QString &text, qsizetype digits)
{
    if (text.size() != digits + 2 || !text.startsWith(QLatin1String("0x")))
        return false;
    for (qsizetype i = 2; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// The text of `key`, read only when it is well-formed: the reader names the key,
// never the value, so a value of any length stays out of the message.
QString paymentValue(const JsonReader &r, const char *key, const char *expected,
                     const std::function<bool(const QString &)> &wellFormed)
{
    QString value = r.reqString(key);
    if (!wellFormed(value))
        r.fail(key, expected);
    return value;
}

void paymentCheckAmount(const JsonReader &r, const QString &amount, const QString &token)
{
    if (!isPaymentAmount(amount, token))
        r.fail("amount", "decimal amount of the token");
}

} // namespace

PaymentRequest PaymentRequest::fromJson(const Json &json)
{
    const JsonReader r(json, "PaymentRequest");
    PaymentRequest out;
    out.address =
        paymentValue(r, "address", "address of 20 bytes", [](const QString &v) { return paymentHexOfLength(v, 40); });
    out.token =
        paymentValue(r, "token", "payment token", [](const QString &v) { return paymentTokenDecimals(v).has_value(); });
    out.amount = r.reqString("amount");
    paymentCheckAmount(r, out.amount, out.token);
    out.chainId = chainIdOf(r);
    out.memo = r.optString("memo");
    return out;
}

Json PaymentRequest::toJson() const
{
    Json j = Json::object();
    j["v"] = 1;
    j["type"] = "payment_request";
    j["address"] = ss(address);
    j["amount"] = ss(amount);
    j["token"] = ss(token);
    j["chainId"] = chainId;
    if (memo)
        j["memo"] = ss(*memo);
    return j;
}

QByteArray PaymentRequest::encode() const { return dumpJson(toJson()); }

PaymentReceipt PaymentReceipt::fromJson(const Json &json)
{
    const JsonReader r(json, "PaymentReceipt");
    PaymentReceipt out;
    out.txHash = paymentValue(r, "txHash", "transaction hash of 32 bytes",
                              [](const QString &v) { return paymentHexOfLength(v, 64); });
    out.token =
        paymentValue(r, "token", "payment token", [](const QString &v) { return paymentTokenDecimals(v).has_value(); });
    out.amount = r.reqString("amount");
    paymentCheckAmount(r, out.amount, out.token);
    out.chainId = chainIdOf(r);
    return out;
}

Json PaymentReceipt::toJson() const
{
    Json j = Json::object();
    j["v"] = 1;
    j["type"] = "payment_receipt";
    j["txHash"] = ss(txHash);
    j["amount"] = ss(amount);
    j["token"] = ss(token);
    j["chainId"] = chainId;
    return j;
}

bool isDecimalAmount(const QString &text)
{
    int digits = 0;
    int points = 0;
    for (const QChar ch : text) {
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))
            ++digits;
        else if (ch == QLatin1Char('.'))
            ++points;
        else
            return false;
    }
    return digits > 0 && points <= 1;
}

std::optional<int> paymentTokenDecimals(const QString &token)
{
    if (token == QLatin1String("USDC"))
        return 6;
    if (token == QLatin1String("ETH"))
        return 18;
    return std::nullopt;
}

bool isPaymentAmount(const QString &amount, const QString &token)
{
    // 10^77 is below 2^256: whole digits and decimals together stay under 78.
    constexpr qsizetype kMaxUnitDigits = 77;
    const std::optional<int> decimals = paymentTokenDecimals(token);
    if (!decimals || amount.size() > kMaxUnitDigits + 1 || !isDecimalAmount(amount))
        return false;
    const qsizetype point = amount.indexOf(QLatin1Char('.'));
    const qsizetype whole = point < 0 ? amount.size() : point;
    const qsizetype fraction = point < 0 ? 0 : amount.size() - point - 1;
    return fraction <= *decimals && whole + *decimals <= kMaxUnitDigits;
}

QString paymentChainName(qint64 chainId)
{
    if (chainId == PaymentRequest::kBaseChainId)
        return QStringLiteral("Base");
    return QStringLiteral("체인 ID %1").arg(chainId);
}

} // namespace velto
