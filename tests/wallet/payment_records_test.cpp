// How payment requests and receipts read the bodies that arrive from peers.
#include "wallet/payment_records.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(PaymentRecordsReading, TheChainIdMemoAndVersionAsPeersSendThem)
{
    struct {
        const char *body;
        bool reads;
        qint64 chainId;
    } requests[] = {
        {R"({"v":1,"type":"payment_request","address":"0xa","amount":"1","token":"ETH","chainId":8453.0})", true, 8453},
        {R"({"v":1,"type":"payment_request","address":"0xa","amount":"1","token":"ETH","chainId":8453.9})", true, 8453},
        {R"({"v":2,"type":"payment_request","address":"0xa","amount":"1","token":"ETH","chainId":8453})", true, 8453},
        {R"({"address":"0xa","amount":"1","token":"ETH","chainId":8453,"memo":null})", true, 8453},
        {R"({"address":"0xa","amount":"1","token":"ETH","chainId":"8453"})", false, 0},
        {R"({"address":"0xa","amount":"1","token":"ETH","chainId":1e300})", false, 0},
        {R"({"address":"0xa","amount":"1","token":"ETH"})", false, 0},
        {R"({"address":"0xa","amount":1.5,"token":"ETH","chainId":8453})", false, 0},
        {R"({"address":"0xa","amount":"1","token":"ETH","chainId":8453,"memo":3})", false, 0},
    };
    for (const auto &r : requests) {
        if (r.reads) {
            const PaymentRequest read = PaymentRequest::fromJson(parseJson(QByteArray(r.body)));
            EXPECT_EQ(read.chainId, r.chainId) << r.body;
            EXPECT_FALSE(read.memo) << r.body;
        } else {
            EXPECT_THROW(PaymentRequest::fromJson(parseJson(QByteArray(r.body))), FormatError) << r.body;
        }
    }
    // A receipt with a memo reads and drops it.
    const PaymentReceipt receipt = PaymentReceipt::fromJson(parseJson(QByteArray(
        R"({"v":1,"type":"payment_receipt","txHash":"0xt","amount":"2","token":"USDC","chainId":8453,"memo":"x"})")));
    EXPECT_EQ(receipt, (PaymentReceipt{QStringLiteral("0xt"), QStringLiteral("2"), QStringLiteral("USDC"), 8453}));
    EXPECT_FALSE(receipt.toJson().contains("memo"));
}
