// How payment requests and receipts read the bodies that arrive from peers.
#include "wallet/payment_records.h"

#include <gtest/gtest.h>

using namespace velto;

// Each request body either reads, with the chainId it gives, or throws FormatError. A number
// chainId with a fraction reads as its whole part, so 8453.9 gives 8453, while a string id, 1e300
// or a missing id fails. Bodies with version 2, or with no v or type at all, still read.
TEST(PaymentRecordsReading, TheChainIdMemoAndVersionAsPeersSendThem)
{
    // reads says whether fromJson should succeed; chainId is checked only when it does, and 0 is a
    // filler for the failing rows.
    struct {
        const char *body;
        bool reads;
        qint64 chainId;
    } requests[] = {
        {R"({"v":1,"type":"payment_request","address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":8453.0})",
         true, 8453},
        {R"({"v":1,"type":"payment_request","address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":8453.9})",
         true, 8453},
        {R"({"v":2,"type":"payment_request","address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":8453})",
         true, 8453},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":8453,"memo":null})",
         true, 8453},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":"8453"})",
         false, 0},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":1e300})",
         false, 0},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH"})", false, 0},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":1.5,"token":"ETH","chainId":8453})", false,
         0},
        {R"({"address":"0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045","amount":"1","token":"ETH","chainId":8453,"memo":3})",
         false, 0},
    };
    for (const auto &r : requests) {
        if (r.reads) {
            // parseJson turns the raw bytes into Json first; every reading body has no memo or a
            // null one, so memo must come out empty.
            const PaymentRequest read = PaymentRequest::fromJson(parseJson(QByteArray(r.body)));
            EXPECT_EQ(read.chainId, r.chainId) << r.body;
            EXPECT_FALSE(read.memo) << r.body;
        } else {
            // This branch covers a string chainId, an amount sent as the number 1.5 instead of a
            // string, and a memo that is a number.
            EXPECT_THROW(PaymentRequest::fromJson(parseJson(QByteArray(r.body))), FormatError) << r.body;
        }
    }
    // A receipt with a memo reads and drops it.
    const PaymentReceipt receipt = PaymentReceipt::fromJson(parseJson(QByteArray(
        R"({"v":1,"type":"payment_receipt","txHash":"0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060",)"
        R"("amount":"2","token":"USDC","chainId":8453,"memo":"x"})")));
    // The memo "x" is dropped on reading, so the receipt equals one built from the four fields
    // alone.
    EXPECT_EQ(receipt,
              (PaymentReceipt{QStringLiteral("0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060"),
                              QStringLiteral("2"), QStringLiteral("USDC"), 8453}));
    // toJson writes no memo key for a receipt, so the dropped memo cannot come back when the
    // receipt is written again.
    EXPECT_FALSE(receipt.toJson().contains("memo"));
}

namespace {

// A well-formed address is "0x" and 40 hex digits (20 bytes), and a hash is "0x" and 64 (32
// bytes). So kPayTo.substr(0, 40) keeps 38 digits, 19 bytes, and kPaidHash.substr(0, 64) keeps 62
// digits, 31 bytes.
const std::string kPayTo = "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045";
const std::string kPaidHash = "0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060";

// Builds a version-1 request body with chainId fixed at 8453, so each case changes only the
// address, amount or token.
Json paymentRequestBody(const std::string &address, const std::string &amount, const std::string &token)
{
    return Json{
        {"v", 1},         {"type", "payment_request"}, {"address", address}, {"amount", amount}, {"token", token},
        {"chainId", 8453}};
}

// chainId defaults to 8453; passing 0 exercises the rejection of chain id zero.
Json paymentReceiptBody(const std::string &hash, const std::string &amount, const std::string &token,
                        qint64 chainId = 8453)
{
    return Json{{"v", 1},         {"type", "payment_receipt"}, {"txHash", hash}, {"amount", amount},
                {"token", token}, {"chainId", chainId}};
}

} // namespace

// A peer's card holds only well-formed values: an amount within the token's
// precision, an address of 20 bytes, a hash of 32; anything else (500,000 characters
// among them) fails the read with a message that names the key, never the value.
TEST(PaymentRecordsReading, OnlyWellFormedValuesRead)
{
    // 500,000 '1' characters, used as an amount or token, or after "0x" as an address or hash.
    const std::string huge(500'000, '1');
    const std::string eighteen = "0." + std::string(18, '1');
    // With eighteen decimals, 59 nines is about 10^77 in the smallest unit, under 2^256 (about
    // 1.16×10^77), while 60 nines is about 10^78 and passes it.
    const std::string tooWideEth = std::string(60, '9');
    struct {
        const char *what;
        Json body;
        bool reads;
    } cases[] = {
        {"USDC with six decimals", paymentRequestBody(kPayTo, "1.123456", "USDC"), true},
        {"ETH with eighteen decimals", paymentRequestBody(kPayTo, eighteen, "ETH"), true},
        {"a point at either end", paymentRequestBody(kPayTo, ".5", "ETH"), true},
        {"the widest ETH amount", paymentRequestBody(kPayTo, std::string(59, '9'), "ETH"), true},
        {"lower-case address", paymentRequestBody("0xd8da6bf26964af9d7eed9e03e53415d37aa96045", "1", "ETH"), true},
        {"a receipt", paymentReceiptBody(kPaidHash, "2.5", "USDC"), true},
        {"a receipt on another chain", paymentReceiptBody(kPaidHash, "2.5", "ETH", 1), true},
        {"USDC with seven decimals", paymentRequestBody(kPayTo, "1.1234567", "USDC"), false},
        {"ETH with nineteen decimals", paymentRequestBody(kPayTo, eighteen + "1", "ETH"), false},
        {"an ETH amount beyond 256 bits", paymentRequestBody(kPayTo, tooWideEth, "ETH"), false},
        {"a 500,000-digit amount", paymentRequestBody(kPayTo, huge, "USDC"), false},
        {"a 500,000-digit receipt amount", paymentReceiptBody(kPaidHash, huge, "ETH"), false},
        {"not a decimal", paymentRequestBody(kPayTo, "1e3", "ETH"), false},
        {"another token", paymentRequestBody(kPayTo, "1", "DOGE"), false},
        {"a 500,000-character token", paymentRequestBody(kPayTo, "1", huge), false},
        {"an address of 19 bytes", paymentRequestBody(kPayTo.substr(0, 40), "1", "ETH"), false},
        {"an address that is not hexadecimal", paymentRequestBody("0x" + std::string(40, 'g'), "1", "ETH"), false},
        {"a 500,000-character address", paymentRequestBody("0x" + huge, "1", "ETH"), false},
        {"a hash of 31 bytes", paymentReceiptBody(kPaidHash.substr(0, 64), "1", "ETH"), false},
        {"a 500,000-character hash", paymentReceiptBody("0x" + huge, "1", "ETH"), false},
        {"chain id zero", paymentReceiptBody(kPaidHash, "1", "ETH", 0), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The body's own type picks the reader, so receipt cases go through
        // PaymentReceipt::fromJson.
        const bool request = c.body["type"] == "payment_request";
        // The result is thrown away; only whether the read throws matters.
        const auto read = [&] {
            if (request)
                PaymentRequest::fromJson(c.body);
            else
                PaymentReceipt::fromJson(c.body);
        };
        if (c.reads) {
            EXPECT_NO_THROW(read());
            continue;
        }
        // A read that should fail but returns is a failure; a throw of any other type leaves the
        // test.
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const FormatError &e) {
            // Under 200 characters, so a 500,000-character value cannot be inside the message.
            EXPECT_LT(e.message().size(), 200);
        }
    }
    // isPaymentAmount checks against the token: a trailing point is accepted for USDC, and BTC is
    // no listed token, so even "1" fails.
    EXPECT_TRUE(isPaymentAmount(QStringLiteral("12."), QStringLiteral("USDC")));
    EXPECT_FALSE(isPaymentAmount(QStringLiteral("1"), QStringLiteral("BTC")));
    // A known chain id gives its name; any other falls back to "체인 ID" and the number.
    EXPECT_EQ(paymentChainName(8453), "Base");
    EXPECT_EQ(paymentChainName(1), "체인 ID 1");
}
