#pragma once
// The in-chat payment request and receipt: small JSON objects carried as the
// end-to-end-encrypted body of an ordinary message. The client writes requests and
// reads both.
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
    // is cut off), "memo" absent, null or text; "v" and "type" are not read.
    // Anything else is a FormatError.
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

} // namespace velto
