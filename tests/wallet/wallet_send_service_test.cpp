// Transfers through the send service to the fake chain, signed by a real wallet key
// through the native library: the fake recovers the sender with its own libsecp256k1
// and hashes with Crypto++'s Keccak.
#include "chain_fixture.h"
#include "wallet/wallet_send_service.h"
#include "wallet/wallet_service.h"
#include "../crypto/native_lib_support.h"

using namespace velto;
using namespace velto::test;

namespace {

class WalletSendTest : public ChainTest {
protected:
    void SetUp() override
    {
        ChainTest::SetUp();
        ensureCoreLibInstance();
        const auto made = runTask(wallet.createWallet(QStringLiteral("life")));
        ASSERT_TRUE(okValue(made));
        from = *okValue(made);
        chain().fund(from, QStringLiteral("2000000000000000000"), QStringLiteral("5000000"));
        send = std::make_shared<WalletSendService>(rpc());
    }

    WalletSignCallback signer()
    {
        return [this](QByteArray digest) -> QCoro::Task<QByteArray> {
            ++signatures;
            const auto signature = co_await wallet.signDigest(QStringLiteral("life"), digest);
            if (!okValue(signature))
                throw StateError(QStringLiteral("서명 실패"));
            const QByteArray out = *okValue(signature);
            co_return out;
        };
    }

    // Shows the cost by keeping it, and answers `confirmYes`.
    WalletCostCallback confirm()
    {
        return [this](TransferCost cost) -> QCoro::Task<bool> {
            shownCosts.append(cost);
            co_return confirmYes;
        };
    }

    QStringList methods()
    {
        QStringList out;
        for (const Json &b : chain().bodies)
            out << qs(b["method"].get<std::string>());
        return out;
    }

    WalletService wallet{std::make_shared<InMemoryCredentialStore>()};
    QString from;
    std::shared_ptr<WalletSendService> send;
    int signatures = 0;
    QList<TransferCost> shownCosts;
    bool confirmYes = true;
};

} // namespace

TEST_F(WalletSendTest, EthTransferIsRecoveredAsTheWalletAndMovesTheValue)
{
    const auto result = runTask(send->sendNative({.from = from,
                                                  .sign = signer(),
                                                  .to = kBobAddress,
                                                  .value = BigUint::fromDecimal(u"500000000000000000"),
                                                  .confirm = confirm()}));
    ASSERT_TRUE(okValue(result)) << failureOf(result).toStdString();
    ASSERT_EQ(chain().transactions.size(), 1);
    const FakeChainTx &tx = chain().transactions.constFirst();
    EXPECT_EQ(tx.from, from);
    EXPECT_EQ(tx.to, kBobAddress.toLower());
    EXPECT_EQ(tx.amount, "500000000000000000");
    EXPECT_FALSE(tx.usdc);
    EXPECT_EQ(*okValue(result), tx.hash); // the node's answer, hashed by the fake's own Keccak
    EXPECT_EQ(chain().account(kBobAddress).wei, "500000000000000000");
    EXPECT_EQ(chain().account(from).nonce, 1u);
    EXPECT_EQ(methods(),
              QStringList({"eth_getTransactionCount", "eth_maxPriorityFeePerGas", "eth_getBlockByNumber",
                           "eth_estimateGas", "eth_feeHistory", "eth_getBalance", "eth_sendRawTransaction"}));
    // The node's recent fees are asked for the twenty latest blocks and the 90th percentile.
    EXPECT_EQ(chain().bodiesOf(QStringLiteral("eth_feeHistory")).constFirst()["params"],
              Json::parse(R"(["0x14","latest",[90]])"));
    const Json estimate = chain().bodiesOf(QStringLiteral("eth_estimateGas")).constFirst()["params"][0];
    EXPECT_FALSE(estimate.contains("data"));
    EXPECT_EQ(tx.gasLimit, "25200"); // 21000 with its margin
    // 2 × 1 gwei base fee + 0.001 gwei priority fee.
    EXPECT_EQ(tx.maxFeePerGas, "2001000000");
    EXPECT_EQ(tx.maxPriorityFeePerGas, "1000000");

    // The next transfer takes the next nonce from the chain.
    ASSERT_TRUE(okValue(runTask(send->sendNative(
        {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1), .confirm = confirm()}))));
    EXPECT_EQ(chain().transactions.constLast().nonce, 1u);
}

TEST_F(WalletSendTest, UsdcTransferGoesToTheContractWithItsCallData)
{
    const auto result = runTask(send->sendToken(
        {.amount = BigUint(1'500'000), .from = from, .sign = signer(), .to = kBobAddress, .confirm = confirm()}));
    ASSERT_TRUE(okValue(result)) << failureOf(result).toStdString();
    const FakeChainTx &tx = chain().transactions.constFirst();
    EXPECT_TRUE(tx.usdc);
    EXPECT_EQ(tx.from, from);
    EXPECT_EQ(tx.to, kBobAddress.toLower());
    EXPECT_EQ(chain().account(kBobAddress).usdc, "1500000");
    EXPECT_EQ(chain().account(from).usdc, "3500000");
    const Json estimate = chain().bodiesOf(QStringLiteral("eth_estimateGas")).constFirst()["params"][0];
    EXPECT_EQ(estimate["to"], ss(kUsdcContract));
    EXPECT_EQ(estimate["value"], "0x0");
    EXPECT_EQ(estimate["data"].get<std::string>().size(), 2u + 68 * 2);
    EXPECT_EQ(tx.gasLimit, "62400"); // 52000 with its margin

    // More than the wallet holds: the node refuses the estimate, which is thrown.
    EXPECT_THROW(
        runTask(send->sendToken(
            {.amount = BigUint(9'000'000), .from = from, .sign = signer(), .to = kBobAddress, .confirm = confirm()})),
        EvmRpcError);
    EXPECT_EQ(chain().transactions.size(), 1);
}

TEST_F(WalletSendTest, NothingIsBroadcastUnlessEveryStepBeforeSucceeded)
{
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::errorOf(Json{{"message", "busy"}}));
    const auto noNonce = runTask(send->sendNative(
        {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1), .confirm = confirm()}));
    EXPECT_EQ(failureOf(noNonce), "nonce 조회 실패: EvmRpcError: busy");
    EXPECT_EQ(methods(), QStringList({"eth_getTransactionCount"}));
    EXPECT_EQ(signatures, 0);

    // A recipient that is not hexadecimal (the node already refuses its estimate), a
    // token recipient of the wrong length, a failing signer and a signer that answers
    // a short signature.
    EXPECT_THROW(
        runTask(send->sendNative(
            {.from = from, .sign = signer(), .to = QStringLiteral("0xzz"), .value = BigUint(1), .confirm = confirm()})),
        VeltoError);
    // A recipient the node let through but that is not 20 bytes: an empty one would
    // create a contract holding the value.
    for (const char *to : {"0x", "0x1234"}) {
        chain().hook(QStringLiteral("eth_estimateGas"), FakeRpcHook::resultOf(Json("0x5208")));
        EXPECT_THROW(runTask(send->sendNative({.from = from,
                                               .sign = signer(),
                                               .to = QString::fromLatin1(to),
                                               .value = BigUint(1),
                                               .confirm = confirm()})),
                     ArgumentError)
            << to;
    }
    EXPECT_THROW(runTask(send->sendToken({.amount = BigUint(1),
                                          .from = from,
                                          .sign = signer(),
                                          .to = QStringLiteral("0x1234"),
                                          .confirm = confirm()})),
                 ArgumentError);
    const WalletSignCallback failing = [](QByteArray) -> QCoro::Task<QByteArray> {
        throw StateError(QStringLiteral("서명 실패"));
        co_return QByteArray();
    };
    EXPECT_THROW(runTask(send->sendNative(
                     {.from = from, .sign = failing, .to = kBobAddress, .value = BigUint(1), .confirm = confirm()})),
                 StateError);
    const WalletSignCallback shortSignature = [](QByteArray) -> QCoro::Task<QByteArray> {
        co_return QByteArray(64, '\1');
    };
    EXPECT_THROW(
        runTask(send->sendNative(
            {.from = from, .sign = shortSignature, .to = kBobAddress, .value = BigUint(1), .confirm = confirm()})),
        ArgumentError);
    chain().hook(QStringLiteral("eth_getBlockByNumber"), FakeRpcHook::errorOf(Json{{"message", "busy"}}));
    EXPECT_THROW(runTask(send->sendNative(
                     {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1), .confirm = confirm()})),
                 EvmRpcError);
    EXPECT_EQ(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).size(), 0);
    EXPECT_TRUE(chain().transactions.isEmpty());
}

TEST_F(WalletSendTest, ARefusedBroadcastSaysSoAndASilentOneGivesTheDevicesHash)
{
    // A nonce the chain does not expect: the node refuses the transaction.
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::resultOf(Json("0x5")));
    const auto refused = runTask(send->sendNative(
        {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1), .confirm = confirm()}));
    EXPECT_EQ(failureOf(refused), "전송 실패: EvmRpcError: nonce too high");

    chain().hook(QStringLiteral("eth_sendRawTransaction"), FakeRpcHook::silence());
    const auto silent =
        runTask(send->sendNative(
                    {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1), .confirm = confirm()}),
                scaledWait(15000));
    ASSERT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(silent));
    const auto &unknown = std::get<WalletUnavailable<QString>>(silent);
    ASSERT_TRUE(unknown.txHash);
    EXPECT_FALSE(unknown.message.startsWith(QStringLiteral("전송 실패")));
    EXPECT_EQ(unknown.message, WalletSendService::kOutcomeUnknown + *unknown.txHash);
    // The hash the device computed is the one the node would have answered.
    const QByteArray raw =
        QByteArray::fromHex(QByteArray::fromStdString(chain()
                                                          .bodiesOf(QStringLiteral("eth_sendRawTransaction"))
                                                          .constLast()["params"][0]
                                                          .get<std::string>()
                                                          .substr(2)));
    chain().hooks.clear();
    const auto resent = runTask(rpc()->broadcastRawTx(raw));
    ASSERT_TRUE(okValue(resent)) << failureOf(resent).toStdString();
    EXPECT_EQ(*okValue(resent), *unknown.txHash);
}

// The most the transfer can cost is shown before it is signed, with what will be
// signed; without a yes nothing is.
TEST_F(WalletSendTest, TheMostATransferCanCostIsShownBeforeAnythingIsSigned)
{
    const BigUint half = BigUint::fromDecimal(u"500000000000000000");
    confirmYes = false;
    const auto declined = runTask(
        send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = half, .confirm = confirm()}));
    EXPECT_EQ(failureOf(declined), WalletSendService::kCancelled);
    EXPECT_EQ(signatures, 0);
    EXPECT_TRUE(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).isEmpty());
    ASSERT_EQ(shownCosts.size(), 1);
    const TransferCost &cost = shownCosts.constFirst();
    EXPECT_EQ(cost.gasLimit, BigUint(25'200));
    EXPECT_EQ(cost.maxFeePerGas, BigUint(2'001'000'000));
    EXPECT_EQ(cost.maxPriorityFeePerGas, BigUint(1'000'000));
    EXPECT_EQ(exactUnits(cost.maxFeeWei(), 18), "0.0000504252");
    EXPECT_EQ(exactUnits(cost.maxTotalWei(), 18), "0.5000504252");

    // Confirmed: what was shown is what the chain got.
    confirmYes = true;
    const auto sent = runTask(
        send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = half, .confirm = confirm()}));
    ASSERT_TRUE(okValue(sent)) << failureOf(sent).toStdString();
    const FakeChainTx &tx = chain().transactions.constFirst();
    EXPECT_EQ(tx.gasLimit, shownCosts.constLast().gasLimit.toDecimal());
    EXPECT_EQ(tx.maxFeePerGas, shownCosts.constLast().maxFeePerGas.toDecimal());

    // A token transfer's cost is its fee alone, paid in ETH.
    const auto token = runTask(send->sendToken(
        {.amount = BigUint(1), .from = from, .sign = signer(), .to = kBobAddress, .confirm = confirm()}));
    ASSERT_TRUE(okValue(token)) << failureOf(token).toStdString();
    EXPECT_EQ(shownCosts.constLast().value, BigUint());
    EXPECT_EQ(exactUnits(shownCosts.constLast().maxTotalWei(), 18), "0.0001248624");

    // A caller that shows nobody the cost gets nothing signed.
    EXPECT_THROW(runTask(send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)})),
                 StateError);
    EXPECT_EQ(signatures, 2);
}

// A node that lies about the fees or the gas gets nothing signed: each answer beyond
// its bound is refused with a text that says which and by how much, before the cost
// is shown. Among them the lie that had a 0.5 ETH transfer signed with a fee cap of
// 25,200 ETH.
TEST_F(WalletSendTest, ANodeLyingAboutFeesOrGasGetsNothingSigned)
{
    struct Lie {
        const char *what;
        std::function<void(FakeChain &)> tell;
        bool token;
        const char *refusal; // null: the fee history's failure, whatever its text
        const char16_t *wei = u"500000000000000000";
    };
    const QList<Lie> lies{
        {"a priority fee of 1,000 ETH per gas",
         [](FakeChain &c) {
             c.hook(QStringLiteral("eth_maxPriorityFeePerGas"), FakeRpcHook::resultOf(Json("0x3635c9adc5dea00000")));
         },
         false, "네트워크 수수료가 한도를 넘어요: 가스당 최대 1000000000002 gwei (한도 100 gwei). 보내지 않았어요."},
        {"a priority fee of 50 gwei where blocks paid 0.001",
         [](FakeChain &c) {
             c.hook(QStringLiteral("eth_maxPriorityFeePerGas"), FakeRpcHook::resultOf(Json("0xba43b7400")));
         },
         false, "우선 수수료가 최근 블록보다 너무 높아요: 가스당 50 gwei (허용 1.5 gwei). 보내지 않았어요."},
        {"a latest base fee of 40 gwei where blocks had 1",
         [](FakeChain &c) {
             c.hook(QStringLiteral("eth_getBlockByNumber"),
                    FakeRpcHook::resultOf(Json{{"number", "0x2"}, {"baseFeePerGas", "0x9502f9000"}}));
         },
         false,
         "기본 수수료가 최근 블록보다 너무 높아요: 가스당 40 gwei (최근 20개 블록 최고 1 gwei). 보내지 않았어요."},
        {"fees of 60 gwei in every block, the history too",
         [](FakeChain &c) { c.baseFeeWei = QStringLiteral("60000000000"); }, false,
         "네트워크 수수료가 한도를 넘어요: 가스당 최대 120.001 gwei (한도 100 gwei). 보내지 않았어요."},
        {"a gas estimate of ten million",
         [](FakeChain &c) { c.hook(QStringLiteral("eth_estimateGas"), FakeRpcHook::resultOf(Json("0x989680"))); }, true,
         "가스 한도가 너무 커요: 12000000 (한도 200000). 보내지 않았어요."},
        {"a transfer of the whole balance, fees on top", [](FakeChain &) {}, false,
         "ETH 잔액이 모자라요: 최대 2.0000504252 ETH가 들 수 있는데 잔액은 2 ETH예요. 보내지 않았어요.",
         u"2000000000000000000"},
        {"no fee history",
         [](FakeChain &c) {
             c.hook(QStringLiteral("eth_feeHistory"), FakeRpcHook::errorOf(Json{{"message", "method not found"}}));
         },
         false, "최근 수수료 기록을 확인하지 못해 보내지 않았어요: EvmRpcError: method not found"},
        {"a fee history longer than asked",
         [](FakeChain &c) {
             Json fees = Json::array();
             for (int i = 0; i < 22; ++i)
                 fees.push_back("0x3b9aca00");
             c.hook(QStringLiteral("eth_feeHistory"), FakeRpcHook::resultOf(Json{{"baseFeePerGas", fees}}));
         },
         false, nullptr},
    };
    for (const Lie &lie : lies) {
        SCOPED_TRACE(lie.what);
        chain().hooks.clear();
        chain().baseFeeWei = QStringLiteral("1000000000");
        lie.tell(chain());
        const BigUint value = BigUint::fromDecimal(lie.wei);
        const auto result =
            lie.token
                ? runTask(send->sendToken(
                      {.amount = BigUint(1), .from = from, .sign = signer(), .to = kBobAddress, .confirm = confirm()}))
                : runTask(send->sendNative(
                      {.from = from, .sign = signer(), .to = kBobAddress, .value = value, .confirm = confirm()}));
        if (lie.refusal)
            EXPECT_EQ(failureOf(result), QString::fromUtf8(lie.refusal));
        else
            EXPECT_TRUE(failureOf(result).startsWith(WalletSendService::kFeeHistoryFailed))
                << failureOf(result).toStdString();
    }
    EXPECT_EQ(signatures, 0);
    EXPECT_TRUE(shownCosts.isEmpty());
    EXPECT_TRUE(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).isEmpty());

    // A token transfer's fee must fit the ETH balance too.
    chain().hooks.clear();
    chain().account(from).wei = QStringLiteral("1000");
    const auto noGas = runTask(send->sendToken(
        {.amount = BigUint(1), .from = from, .sign = signer(), .to = kBobAddress, .confirm = confirm()}));
    EXPECT_EQ(failureOf(noGas),
              "ETH 잔액이 모자라요: 최대 0.0001248624 ETH가 들 수 있는데 잔액은 0.000000000000001 ETH예요. "
              "보내지 않았어요.");
    EXPECT_EQ(signatures, 0);
}
