// The Bitcoin balance client against the fake esplora service.
#include "chain_fixture.h"

using namespace velto;
using namespace velto::test;

namespace {

const QString kBtcAddress = QStringLiteral("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4");

} // namespace

TEST_F(ChainTest, BitcoinBalanceIsConfirmedFundedLessSpentAsNumbersOrTexts)
{
    chain().bitcoin[kBtcAddress] = {QStringLiteral("150000"), QStringLiteral("50000")};
    const auto client = bitcoin();
    for (bool asText : {false, true}) {
        chain().figuresAsText = asText;
        const auto sats = runTask(client->balanceSats(kBtcAddress));
        ASSERT_TRUE(okValue(sats)) << failureOf(sats).toStdString();
        EXPECT_EQ(*okValue(sats), BigUint(100'000)) << asText;
    }
    EXPECT_EQ(*okValue(runTask(client->balanceSats(QStringLiteral("bc1qunknown")))), BigUint());
    EXPECT_EQ(service.requests().constLast().path, "/esplora/api/address/bc1qunknown");
}

TEST_F(ChainTest, BitcoinAnswersReadAsTheirFiguresSay)
{
    struct {
        const char *name;
        QByteArray body;
        const char *sats; // null: a failure
    } answers[] = {
        {"no chain_stats", R"({"address":"a","mempool_stats":{"funded_txo_sum":5}})", "0"},
        {"empty body", "", "0"},
        {"null chain_stats", R"({"chain_stats":null})", "0"},
        {"one figure missing", R"({"chain_stats":{"funded_txo_sum":"12345"}})", "12345"},
        {"all the bitcoin there is, as text", R"({"chain_stats":{"funded_txo_sum":"2100000000000000"}})",
         "2100000000000000"},
        {"all the bitcoin there is, as a number", R"({"chain_stats":{"funded_txo_sum":2100000000000000}})",
         "2100000000000000"},
        // A sum beyond what Bitcoin can hold is no balance, however it is written.
        {"more than all bitcoin as text", R"({"chain_stats":{"funded_txo_sum":"2100000000000001"}})", nullptr},
        {"more than all bitcoin as a number", R"({"chain_stats":{"funded_txo_sum":2100000000000001}})", nullptr},
        {"beyond 64 bits as text", R"({"chain_stats":{"funded_txo_sum":"100000000000000000000000"}})", nullptr},
        {"300,000 digits", QByteArray(R"({"chain_stats":{"funded_txo_sum":")") + QByteArray(300'000, '9') + R"("}})",
         nullptr},
        {"chain_stats not an object", R"({"chain_stats":[1]})", nullptr},
        {"body not an object", R"([1,2])", nullptr},
        {"fraction", R"({"chain_stats":{"funded_txo_sum":1.5}})", nullptr},
        {"negative", R"({"chain_stats":{"funded_txo_sum":-1}})", nullptr},
        {"text not decimal", R"({"chain_stats":{"funded_txo_sum":"0x10"}})", nullptr},
        {"spent above funded", R"({"chain_stats":{"funded_txo_sum":1,"spent_txo_sum":2}})", nullptr},
        {"not JSON", "<html>", nullptr},
    };
    const auto client = bitcoin();
    for (const auto &a : answers) {
        chain().esploraRawBody = a.body;
        const auto result = runTask(client->balanceSats(kBtcAddress));
        if (a.sats) {
            ASSERT_TRUE(okValue(result)) << a.name << ": " << failureOf(result).toStdString();
            EXPECT_EQ(okValue(result)->toDecimal(), QLatin1String(a.sats)) << a.name;
        } else {
            EXPECT_TRUE(failureOf(result).startsWith(QStringLiteral("잔액 조회 실패: "))) << a.name;
            EXPECT_LT(failureOf(result).size(), 200) << a.name;
        }
    }
}

TEST_F(ChainTest, BitcoinFailuresAndSilenceAreResultsAndTheAddressStaysOneSegment)
{
    const auto client = bitcoin();
    chain().esploraStatus = 503;
    EXPECT_TRUE(failureOf(runTask(client->balanceSats(kBtcAddress))).startsWith(QStringLiteral("잔액 조회 실패: ")));
    chain().esploraStatus.reset();
    chain().esploraSilent = true;
    EXPECT_TRUE(failureOf(runTask(client->balanceSats(kBtcAddress), scaledWait(10000)))
                    .startsWith(QStringLiteral("잔액 조회 실패: ")));
    chain().esploraSilent = false;

    // An address that tries to leave its segment reaches the route as one segment.
    chain().bitcoin[QStringLiteral("../../x?y#z")] = {QStringLiteral("7"), QStringLiteral("0")};
    const auto odd = runTask(client->balanceSats(QStringLiteral("../../x?y#z")));
    ASSERT_TRUE(okValue(odd)) << failureOf(odd).toStdString();
    EXPECT_EQ(*okValue(odd), BigUint(7));
    EXPECT_EQ(service.requests().constLast().rawPath, "/esplora/api/address/..%2F..%2Fx%3Fy%23z");
}
