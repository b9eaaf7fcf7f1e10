// The chain client against the fake chain: request bodies and ids, quantities, the
// fee fallback, the gas margin, the failure texts and the receive time-out.
#include "chain_fixture.h"
#include "wallet/eip1559_tx.h"
#include "foundation/api_exception.h"
#include "wallet/wallet_providers.h"
#include "test_container.h"

#include <QElapsedTimer>

using namespace velto;
using namespace velto::test;

TEST_F(ChainTest, BodiesCarryCountingIdsAndTheBalancesReadBack)
{
    chain().fund(kAliceAddress, QStringLiteral("1234567890123456789012"), QStringLiteral("1500000"));
    const auto client = rpc();
    const auto wei = runTask(client->balanceOf(kAliceAddress));
    ASSERT_TRUE(okValue(wei)) << failureOf(wei).toStdString();
    EXPECT_EQ(okValue(wei)->toDecimal(), "1234567890123456789012");
    const auto usdc = runTask(client->tokenBalanceOf(kAliceAddress));
    ASSERT_TRUE(okValue(usdc)) << failureOf(usdc).toStdString();
    EXPECT_EQ(*okValue(usdc), BigUint(1'500'000));
    const auto nobody = runTask(client->balanceOf(kBobAddress));
    EXPECT_EQ(*okValue(nobody), BigUint());

    ASSERT_EQ(chain().bodies.size(), 3);
    EXPECT_EQ(dumpJson(chain().bodies[0]),
              QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":[")") +
                  kAliceAddress.toLatin1() + R"(","latest"]})");
    EXPECT_EQ(dumpJson(chain().bodies[1]),
              QByteArray(R"({"jsonrpc":"2.0","id":2,"method":"eth_call","params":[{"to":")") +
                  kUsdcContract.toLatin1() + R"(","data":"0x70a08231000000000000000000000000)" +
                  kAliceAddress.mid(2).toLatin1() + R"("},"latest"]})");
    EXPECT_EQ(chain().bodies[2]["id"], 3);
    // A new client counts from 1 again, and sends no header beyond the content type.
    runTask(rpc()->nonceOf(kAliceAddress));
    EXPECT_EQ(chain().bodies[3]["id"], 1);
    const FakeRequest last = service.requestsTo("POST", QStringLiteral("/chain/base")).constLast();
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    EXPECT_TRUE(last.header("Authorization").isEmpty());
}

TEST_F(ChainTest, FailuresCarryTheirPrefixAndText)
{
    const auto client = rpc();
    chain().hook(QStringLiteral("eth_getBalance"),
                 FakeRpcHook::errorOf(Json{{"code", -32000}, {"message", "header not found"}}));
    EXPECT_EQ(failureOf(runTask(client->balanceOf(kAliceAddress))), "잔액 조회 실패: EvmRpcError: header not found");
    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::errorOf(Json("rate limited")));
    EXPECT_EQ(failureOf(runTask(client->balanceOf(kAliceAddress))), "잔액 조회 실패: EvmRpcError: rate limited");

    chain().hook(QStringLiteral("eth_call"), FakeRpcHook::resultOf(Json("0x")));
    const QString noData = failureOf(runTask(client->tokenBalanceOf(kAliceAddress)));
    EXPECT_TRUE(noData.startsWith(QStringLiteral("토큰 잔액 조회 실패: "))) << noData.toStdString();
    EXPECT_TRUE(noData.contains(QLatin1String("hexadecimal"))) << noData.toStdString();

    // A quantity that is not a text, and an address that is not hexadecimal.
    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::resultOf(Json(5)));
    EXPECT_TRUE(failureOf(runTask(client->balanceOf(kAliceAddress))).startsWith(QStringLiteral("잔액 조회 실패: ")));
    EXPECT_TRUE(failureOf(runTask(client->tokenBalanceOf(QStringLiteral("0xnothex"))))
                    .startsWith(QStringLiteral("토큰 잔액 조회 실패: ")));

    // A nonce beyond 64 bits is refused, never cut down to one that signs.
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::resultOf(Json("0x10000000000000000")));
    EXPECT_TRUE(failureOf(runTask(client->nonceOf(kAliceAddress))).startsWith(QStringLiteral("nonce 조회 실패: ")));
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::resultOf(Json("0xffffffffffffffff")));
    EXPECT_EQ(*okValue(runTask(client->nonceOf(kAliceAddress))), quint64(-1));

    service.failNext("POST", QStringLiteral("/chain/base"), 502, "bad gateway");
    EXPECT_TRUE(failureOf(runTask(client->nonceOf(kAliceAddress))).startsWith(QStringLiteral("nonce 조회 실패: ")));
}

TEST_F(ChainTest, FeesFallBackAndGasGetsItsMargin)
{
    const auto client = rpc();
    chain().baseFeeWei = QStringLiteral("100000000000000000000"); // beyond 64 bits once doubled
    chain().priorityFeeWei = QStringLiteral("7");
    FeeData fees = runTask(client->feeData());
    EXPECT_EQ(fees.maxPriority, BigUint(7));
    EXPECT_EQ(fees.maxFee.toDecimal(), "200000000000000000007");

    // No priority fee from the node: 1.5 gwei.
    chain().baseFeeWei = QStringLiteral("1000");
    chain().hook(QStringLiteral("eth_maxPriorityFeePerGas"),
                 FakeRpcHook::errorOf(Json{{"code", -32601}, {"message", "method not found"}}));
    fees = runTask(client->feeData());
    EXPECT_EQ(fees.maxPriority, BigUint(1'500'000'000));
    EXPECT_EQ(fees.maxFee, BigUint(1'500'002'000));
    // A block without baseFeePerGas: the priority fee alone.
    chain().omitBaseFee = true;
    fees = runTask(client->feeData());
    EXPECT_EQ(fees.maxFee, fees.maxPriority);
    // A failed block lookup is thrown.
    chain().hook(QStringLiteral("eth_getBlockByNumber"), FakeRpcHook::resultOf(Json(nullptr)));
    EXPECT_THROW(runTask(client->feeData()), FormatError);
    chain().hook(QStringLiteral("eth_getBlockByNumber"), FakeRpcHook::errorOf(Json{{"message", "busy"}}));
    EXPECT_THROW(runTask(client->feeData()), EvmRpcError);
    const Json blockBody = chain().bodiesOf(QStringLiteral("eth_getBlockByNumber")).constLast();
    EXPECT_EQ(dumpJson(blockBody["params"]), R"(["latest",false])");

    struct {
        const char *estimate;
        const char *limit;
    } margins[] = {{"0x5208", "25200"}, {"0x5209", "25201"}, {"0x0", "0"}, {"0x9", "10"}};
    for (const auto &m : margins) {
        chain().hook(QStringLiteral("eth_estimateGas"), FakeRpcHook::resultOf(Json(m.estimate)));
        EXPECT_EQ(runTask(client->estimateGas({}, kAliceAddress, kBobAddress, BigUint(5))).toDecimal(),
                  QLatin1String(m.limit));
    }
    const Json eth = chain().bodiesOf(QStringLiteral("eth_estimateGas")).constLast();
    EXPECT_EQ(dumpJson(eth["params"]), QByteArray(R"([{"from":")") + kAliceAddress.toLatin1() + R"(","to":")" +
                                           kBobAddress.toLatin1() + R"(","value":"0x5"}])");
    chain().hook(QStringLiteral("eth_estimateGas"), FakeRpcHook::resultOf(Json("0x1")));
    runTask(client->estimateGas(QByteArray::fromHex("a9059cbb"), kAliceAddress, kUsdcContract, BigUint()));
    const Json token = chain().bodiesOf(QStringLiteral("eth_estimateGas")).constLast();
    EXPECT_EQ(token["params"][0]["value"], "0x0");
    EXPECT_EQ(token["params"][0]["data"], "0xa9059cbb");
    chain().hook(QStringLiteral("eth_estimateGas"),
                 FakeRpcHook::errorOf(Json{{"message", "insufficient funds for transfer"}}));
    EXPECT_THROW(runTask(client->estimateGas({}, kAliceAddress, kBobAddress, BigUint(5))), EvmRpcError);
}

TEST_F(ChainTest, QuantitiesAreReadStrictlyAndWrittenWithoutLeadingZeros)
{
    struct {
        const char *text;
        const char *value; // decimal, or null when refused
    } reads[] = {{"0x0", "0"},    {"0x00ff", "255"}, {"ff", "255"},     {"0xDEADbeef", "3735928559"},
                 {"0x", nullptr}, {"", nullptr},     {"0xg1", nullptr}, {"-0x1", nullptr}};
    for (const auto &r : reads) {
        if (r.value)
            EXPECT_EQ(EvmRpc::readQuantity(Json(r.text)).toDecimal(), QLatin1String(r.value)) << r.text;
        else
            EXPECT_THROW(EvmRpc::readQuantity(Json(r.text)), FormatError) << r.text;
    }
    EXPECT_THROW(EvmRpc::readQuantity(Json(255)), FormatError);
    EXPECT_THROW(EvmRpc::readQuantity(Json()), FormatError);
    EXPECT_EQ(EvmRpc::writeQuantity(BigUint()), "0x0");
    EXPECT_EQ(EvmRpc::writeQuantity(BigUint(4096)), "0x1000");
}

TEST_F(ChainTest, ASilentNodeFailsAfterTheReceiveTimeOut)
{
    const auto client = rpc();
    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::silence());
    QElapsedTimer clock;
    clock.start();
    const QString text = failureOf(runTask(client->balanceOf(kAliceAddress), scaledWait(10000)));
    EXPECT_TRUE(text.startsWith(QStringLiteral("잔액 조회 실패: "))) << text.toStdString();
    EXPECT_GE(clock.elapsed(), receiveMs() * 9 / 10); // coarse timers may fire 5 % early
    chain().hook(QStringLiteral("eth_getBlockByNumber"), FakeRpcHook::silence());
    EXPECT_THROW(runTask(client->feeData(), scaledWait(10000)), ApiException);
    // After a time-out the client still works, with the next id.
    EXPECT_TRUE(okValue(runTask(client->balanceOf(kAliceAddress))));
}

TEST_F(ChainTest, BroadcastAnswersTheNodesHashOrSaysTheOutcomeIsUnknown)
{
    const auto client = rpc();
    chain().hook(QStringLiteral("eth_sendRawTransaction"), FakeRpcHook::resultOf(Json("0xfeed")));
    const auto sent = runTask(client->broadcastRawTx(QByteArray::fromHex("02c0")));
    ASSERT_TRUE(okValue(sent));
    EXPECT_EQ(*okValue(sent), "0xfeed");
    EXPECT_EQ(chain().bodies.constLast()["params"], Json::array({"0x02c0"}));

    const auto refused = runTask(client->broadcastRawTx(QByteArray::fromHex("02c0")));
    ASSERT_TRUE(std::holds_alternative<ChainRpcUnavailable<QString>>(refused));
    EXPECT_TRUE(failureOf(refused).startsWith(QStringLiteral("전송 실패: EvmRpcError: ")));
    EXPECT_FALSE(std::get<ChainRpcUnavailable<QString>>(refused).outcomeUnknown);

    chain().hook(QStringLiteral("eth_sendRawTransaction"), FakeRpcHook::silence());
    const auto silent = runTask(client->broadcastRawTx(QByteArray::fromHex("02c0")), scaledWait(10000));
    ASSERT_TRUE(std::holds_alternative<ChainRpcUnavailable<QString>>(silent));
    EXPECT_TRUE(std::get<ChainRpcUnavailable<QString>>(silent).outcomeUnknown);
}

TEST_F(ChainTest, OutsideADevelopmentBuildOnlyHttpsIsUsed)
{
    ChainEndpointOptions options = rpcOptions();
    options.requireHttps = true;
    EvmRpc plain(options);
    EXPECT_TRUE(failureOf(runTask(plain.balanceOf(kAliceAddress))).contains(QLatin1String("https")));
    options.url = service.tlsOrigin() + QStringLiteral("/chain/base");
    EvmRpc tls(options);
    EXPECT_TRUE(okValue(runTask(tls.balanceOf(kAliceAddress))));
    EXPECT_EQ(chain().bodies.size(), 1);
}

TEST_F(ChainTest, TheContainersClientsReachTheFakeOverHttps)
{
    chain().fund(kAliceAddress, QStringLiteral("42"), QStringLiteral("7"));
    chain().bitcoin[QStringLiteral("bc1qtest")] = {QStringLiteral("9"), QStringLiteral("0")};
    const auto c = makeTestContainer(service);
    const auto balances = walletBalanceRpcProvider(*c);
    EXPECT_EQ(balances, walletBalanceRpcProvider(*c)); // kept
    EXPECT_EQ(*okValue(runTask(balances->balanceOf(kAliceAddress))), BigUint(42));
    EXPECT_EQ(*okValue(runTask(bitcoinServiceProvider(*c)->balanceSats(QStringLiteral("bc1qtest")))), BigUint(9));
    // Each transfer gets a client of its own, whose ids start again at 1.
    const auto send = walletSendServiceFor(*c);
    EXPECT_NE(send->rpc(), balances);
    EXPECT_EQ(send->chainId(), 8453);
    EXPECT_EQ(*okValue(runTask(send->rpc()->tokenBalanceOf(kAliceAddress))), BigUint(7));
    EXPECT_EQ(chain().bodies.constLast()["id"], 1);
    EXPECT_TRUE(service.requests().constLast().origin.startsWith(QLatin1String("https://")));
}

// A quantity holds at most 256 bits: 64 hexadecimal digits. A longer one from the node
// (a balance of 300,000 digits) is a typed error measured before a digit is read, and
// its failure text stays short; hexadecimal reads in time linear in the length.
TEST_F(ChainTest, QuantitiesBeyond256BitsAreATypedErrorAndNeverRead)
{
    const QString widest = QStringLiteral("0x") + QString(64, QLatin1Char('f'));
    EXPECT_EQ(EvmRpc::readQuantity(Json(ss(widest))).bitLength(), 256);
    EXPECT_EQ(EvmRpc::readQuantity(Json(ss(QStringLiteral("0x") + QString(63, QLatin1Char('0')) + QLatin1Char('7')))),
              BigUint(7));
    for (qsizetype digits : {65, 100'000, 300'000}) {
        const std::string text = "0x" + std::string(size_t(digits), '9');
        EXPECT_THROW(EvmRpc::readQuantity(Json(text)), QuantityRangeError) << digits;
        EXPECT_THROW(EvmRpc::readQuantity(Json(text.substr(2))), QuantityRangeError) << digits;
    }

    const auto client = rpc();
    chain().fund(kAliceAddress, QStringLiteral("5"), QStringLiteral("7"));
    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::resultOf(Json("0x" + std::string(300'000, 'f')), 2));
    const QString failure = failureOf(runTask(client->balanceOf(kAliceAddress)));
    EXPECT_EQ(failure, QStringLiteral("잔액 조회 실패: quantity beyond 256 bits: 300000 hexadecimal digits"));
    // A node's error message of any length is cut too.
    chain().hook(QStringLiteral("eth_getTransactionCount"),
                 FakeRpcHook::errorOf(Json{{"message", std::string(500'000, 'x')}}));
    EXPECT_LT(failureOf(runTask(client->nonceOf(kAliceAddress))).size(), 260);
    // The other balance still reads.
    EXPECT_EQ(*okValue(runTask(client->tokenBalanceOf(kAliceAddress))), BigUint(7));

    // Linear: 300,000 digits took seconds when each digit multiplied the whole number.
    QElapsedTimer clock;
    clock.start();
    const BigUint huge = BigUint::fromHex(QString(300'000, QLatin1Char('f')));
    EXPECT_EQ(huge.bitLength(), 1'200'000);
    EXPECT_LT(clock.elapsed(), 250);
}
