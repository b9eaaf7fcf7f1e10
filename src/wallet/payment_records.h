#pragma once
// The in-chat payment request and receipt: small JSON objects carried as the
// end-to-end-encrypted body of an ordinary message. The client writes requests and
// reads both. A peer writes them, so only well-formed values are read: the token
// "USDC" or "ETH", an amount within that token's precision, an address of 20 bytes
// ("0x" and 40 hexadecimal digits), a transaction hash of 32 bytes ("0x" and 64),
// a positive chain id. Anything else fails the read, whatever its length.
#include "foundation/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace velto {

struct PaymentRequest {
    static constexpr qint64 kBaseChainId = 8453;

    QString address; // the requester's wallet address, as the wallet gives it
    QString amount;  // whole units of the token, as typed
    QString token;   // "USDC" or "ETH"
    qint64 chainId = kBaseChainId;
    std::optional<QString> memo;

    bool operator==(const PaymentRequest &) const = default;

    // "address", "amount" and "token" must be texts, "chainId" a number (a fraction
    // is cut off), "memo" absent, null or text; "v" and "type" are not read. Each
    // value must be well-formed (above). Anything else is a FormatError.
    static PaymentRequest fromJson(const Json &json);
    // {"v": 1, "type": "payment_request", "address", "amount", "token", "chainId",
    // "memo" only when present}.
    Json toJson() const;
    // Compact JSON text of toJson().
    QByteArray encode() const;
};

struct PaymentReceipt {
    QString txHash;
    QString amount;
    QString token;
    qint64 chainId = 0;

    bool operator==(const PaymentReceipt &) const = default;

    static PaymentReceipt fromJson(const Json &json);
    Json toJson() const;
};

// Whether an amount text reads as a decimal number: digits with at most one point
// and at least one digit ("0", "1.5", ".5", "2.").
bool isDecimalAmount(const QString &text);

// The decimals of a token a payment names: 6 for "USDC", 18 for "ETH", none else.
std::optional<int> paymentTokenDecimals(const QString &token);
// Whether `amount` is a decimal amount of `token`: no more fraction digits than the
// token has, and in its smallest unit below 10^77 (it fits the chain's 256-bit word).
bool isPaymentAmount(const QString &amount, const QString &token);
// The network a payment names, for the card: "Base" for 8453, else "체인 ID <n>".
QString paymentChainName(qint64 chainId);

} // namespace velto
