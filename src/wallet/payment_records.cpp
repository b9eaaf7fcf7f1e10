#include "wallet/payment_records.h"

namespace velto {

namespace {
qint64 chainIdOf(const JsonReader &r)
{
    const std::optional<qint64> id = r.optNumberAsInt("chainId");
    if (!id)
        r.fail("chainId", "number");
    return *id;
}
} // namespace

PaymentRequest PaymentRequest::fromJson(const Json &json)
{
    const JsonReader r(json, "PaymentRequest");
    PaymentRequest out;
    out.address = r.reqString("address");
    out.amount = r.reqString("amount");
    out.token = r.reqString("token");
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
    out.txHash = r.reqString("txHash");
    out.amount = r.reqString("amount");
    out.token = r.reqString("token");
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

} // namespace velto
