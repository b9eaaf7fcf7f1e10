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
};

} // namespace

TEST_F(WalletSendTest, EthTransferIsRecoveredAsTheWalletAndMovesTheValue)
{
    const auto result = runTask(send->sendNative(
        {.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint::fromDecimal(u"500000000000000000")}));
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
    EXPECT_EQ(methods(), QStringList({"eth_getTransactionCount", "eth_maxPriorityFeePerGas", "eth_getBlockByNumber",
                                      "eth_estimateGas", "eth_sendRawTransaction"}));
    const Json estimate = chain().bodiesOf(QStringLiteral("eth_estimateGas")).constFirst()["params"][0];
    EXPECT_FALSE(estimate.contains("data"));
    EXPECT_EQ(tx.gasLimit, "25200"); // 21000 with its margin
    // 2 × 1 gwei base fee + 0.001 gwei priority fee.
    EXPECT_EQ(tx.maxFeePerGas, "2001000000");
    EXPECT_EQ(tx.maxPriorityFeePerGas, "1000000");

    // The next transfer takes the next nonce from the chain.
    ASSERT_TRUE(
        okValue(runTask(send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)}))));
    EXPECT_EQ(chain().transactions.constLast().nonce, 1u);
}

TEST_F(WalletSendTest, UsdcTransferGoesToTheContractWithItsCallData)
{
    const auto result =
        runTask(send->sendToken({.amount = BigUint(1'500'000), .from = from, .sign = signer(), .to = kBobAddress}));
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
        runTask(send->sendToken({.amount = BigUint(9'000'000), .from = from, .sign = signer(), .to = kBobAddress})),
        EvmRpcError);
    EXPECT_EQ(chain().transactions.size(), 1);
}

TEST_F(WalletSendTest, NothingIsBroadcastUnlessEveryStepBeforeSucceeded)
{
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::errorOf(Json{{"message", "busy"}}));
    const auto noNonce =
        runTask(send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)}));
    EXPECT_EQ(failureOf(noNonce), "nonce 조회 실패: EvmRpcError: busy");
    EXPECT_EQ(methods(), QStringList({"eth_getTransactionCount"}));
    EXPECT_EQ(signatures, 0);

    // A recipient that is not hexadecimal (the node already refuses its estimate), a
    // token recipient of the wrong length, a failing signer and a signer that answers
    // a short signature.
    EXPECT_THROW(
        runTask(send->sendNative({.from = from, .sign = signer(), .to = QStringLiteral("0xzz"), .value = BigUint(1)})),
        VeltoError);
    // A recipient the node let through but that is not 20 bytes: an empty one would
    // create a contract holding the value.
    for (const char *to : {"0x", "0x1234"}) {
        chain().hook(QStringLiteral("eth_estimateGas"), FakeRpcHook::resultOf(Json("0x5208")));
        EXPECT_THROW(runTask(send->sendNative(
                         {.from = from, .sign = signer(), .to = QString::fromLatin1(to), .value = BigUint(1)})),
                     ArgumentError)
            << to;
    }
    EXPECT_THROW(runTask(send->sendToken(
                     {.amount = BigUint(1), .from = from, .sign = signer(), .to = QStringLiteral("0x1234")})),
                 ArgumentError);
    const WalletSignCallback failing = [](QByteArray) -> QCoro::Task<QByteArray> {
        throw StateError(QStringLiteral("서명 실패"));
        co_return QByteArray();
    };
    EXPECT_THROW(runTask(send->sendNative({.from = from, .sign = failing, .to = kBobAddress, .value = BigUint(1)})),
                 StateError);
    const WalletSignCallback shortSignature = [](QByteArray) -> QCoro::Task<QByteArray> {
        co_return QByteArray(64, '\1');
    };
    EXPECT_THROW(
        runTask(send->sendNative({.from = from, .sign = shortSignature, .to = kBobAddress, .value = BigUint(1)})),
        ArgumentError);
    chain().hook(QStringLiteral("eth_getBlockByNumber"), FakeRpcHook::errorOf(Json{{"message", "busy"}}));
    EXPECT_THROW(runTask(send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)})),
                 EvmRpcError);
    EXPECT_EQ(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).size(), 0);
    EXPECT_TRUE(chain().transactions.isEmpty());
}

TEST_F(WalletSendTest, ARefusedBroadcastSaysSoAndASilentOneGivesTheDevicesHash)
{
    // A nonce the chain does not expect: the node refuses the transaction.
    chain().hook(QStringLiteral("eth_getTransactionCount"), FakeRpcHook::resultOf(Json("0x5")));
    const auto refused =
        runTask(send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)}));
    EXPECT_EQ(failureOf(refused), "전송 실패: EvmRpcError: nonce too high");

    chain().hook(QStringLiteral("eth_sendRawTransaction"), FakeRpcHook::silence());
    const auto silent = runTask(
        send->sendNative({.from = from, .sign = signer(), .to = kBobAddress, .value = BigUint(1)}), scaledWait(15000));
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
