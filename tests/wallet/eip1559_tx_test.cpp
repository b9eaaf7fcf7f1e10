// Transactions against independent known answers, through the real native library:
// Keccak-256 digests from python3-pycryptodome, EIP-155's worked example, and
// EIP-1559 transfers built and signed by npm's ethers (vectors/).
#include "wallet/eip1559_tx.h"
#include "crypto/bridge/native_api.h"
#include "crypto/bridge/native_errors.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"
#include "vectors/chain_vectors.h"
#include "vectors/hash_vectors.h"

#include "chain_fixture.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

QByteArray bytesOfHex(const char *hex) { return QByteArray::fromHex(hex); }

Eip1559Tx txOf(const Eip1559Vector &v)
{
    Eip1559Tx tx;
    tx.nonce = BigUint::fromDecimal(QString::fromLatin1(v.nonce));
    tx.maxPriorityFeePerGas = BigUint::fromDecimal(QString::fromLatin1(v.maxPriorityFeePerGas));
    tx.maxFeePerGas = BigUint::fromDecimal(QString::fromLatin1(v.maxFeePerGas));
    tx.gasLimit = BigUint::fromDecimal(QString::fromLatin1(v.gasLimit));
    if (v.usdcAmount) {
        tx.to = hexToBytes(kUsdcContract);
        tx.data = erc20TransferData(hexToBytes(QLatin1String(v.recipient)),
                                    BigUint::fromDecimal(QString::fromLatin1(v.usdcAmount)));
    } else {
        tx.to = hexToBytes(QLatin1String(v.recipient));
        tx.value = BigUint::fromDecimal(QString::fromLatin1(v.value));
    }
    return tx;
}

// A signature with every byte of r and s set, and v as given.
QByteArray signatureWithV(int v) { return QByteArray(64, '\x11') + QByteArray(1, char(v)); }

} // namespace

TEST(WalletKeccak, DigestsOfTheIndependentImplementationAroundTheRate)
{
    ensureCoreLibInstance();
    for (const KeccakVector &v : kKeccakVectors)
        EXPECT_EQ(hexText(runTask(walletKeccak256(bytesOfHex(v.input)))), QLatin1String(v.digest)) << v.name;
    // The Keccak Ethereum uses, not SHA3-256 (which pads differently).
    EXPECT_NE(hexText(runTask(walletKeccak256({}))), QLatin1String(kSha3_256OfEmpty));
}

TEST(WalletSignDigest, Eip155WorkedExampleGivesItsSignature)
{
    ensureCoreLibInstance();
    const Eip155Example &e = kEip155Example;
    // The legacy payload: nonce 9, 20 gwei, 21000 gas, to 0x35…35, 1 ETH, no data, chain id 1, 0, 0.
    const RlpItem::List fields{intToMinimalBytes(BigUint(9)),         intToMinimalBytes(BigUint(20'000'000'000)),
                               intToMinimalBytes(BigUint(21000)),     QByteArray(20, '\x35'),
                               intToMinimalBytes(BigUint::pow10(18)), QByteArray(),
                               intToMinimalBytes(BigUint(1)),         intToMinimalBytes(BigUint()),
                               intToMinimalBytes(BigUint())};
    const QByteArray payload = rlpEncode(RlpItem(fields));
    EXPECT_EQ(hexText(payload), QLatin1String(e.signingData));
    const QByteArray digest = runTask(walletKeccak256(payload));
    EXPECT_EQ(hexText(digest), QLatin1String(e.signingHash));
    const QByteArray signature = runTask(walletSignDigest(bytesOfHex(e.secret), digest));
    ASSERT_EQ(signature.size(), 65);
    EXPECT_EQ(hexText(signature.left(32)), QLatin1String(e.r));
    EXPECT_EQ(hexText(signature.mid(32, 32)), QLatin1String(e.s));
    EXPECT_EQ(int(signature[64]), e.recoveryId);
}

TEST(Eip1559Tx, TransfersMatchTheIndependentSignerByteForByte)
{
    ensureCoreLibInstance();
    for (const Eip1559Vector &v : kEip1559Vectors) {
        SCOPED_TRACE(v.name);
        const QByteArray secret = bytesOfHex(v.secret);
        EXPECT_EQ(runTask(walletAddressFromSecret(secret)), QLatin1String(v.sender));
        const Eip1559Tx tx = txOf(v);
        EXPECT_EQ(hexText(QByteArray(1, '\x02') + rlpEncode(RlpItem(tx.baseFields()))), QLatin1String(v.payload));
        const QByteArray digest = runTask(tx.signingDigest());
        EXPECT_EQ(hexText(digest), QLatin1String(v.digest));
        const QByteArray signature = runTask(walletSignDigest(secret, digest));
        EXPECT_EQ(hexText(signature.left(32)), QLatin1String(v.r));
        EXPECT_EQ(hexText(signature.mid(32, 32)), QLatin1String(v.s));
        EXPECT_EQ(int(signature[64]), v.yParity);
        const SignedTx signedTx = runTask(tx.serialize(signature));
        EXPECT_EQ(hexText(signedTx.rawTx), QLatin1String(v.raw));
        EXPECT_EQ(signedTx.txHash, QLatin1String(v.hash));
    }
}

TEST(Eip1559Tx, ChainIdIsAlwaysBaseAndTheAccessListEmpty)
{
    Eip1559Tx tx;
    tx.chainId = 1;
    tx.to = QByteArray(20, '\x01');
    const RlpItem::List fields = tx.baseFields();
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(std::get<QByteArray>(fields[0].value), QByteArray::fromHex("2105"));
    EXPECT_TRUE(std::get<RlpItem::List>(fields[8].value).empty());
}

TEST(Eip1559Tx, SerializeWritesVRAndSAndRefusesAnyOtherSignature)
{
    ensureCoreLibInstance();
    Eip1559Tx tx;
    tx.to = QByteArray(20, '\x01');
    const QByteArray base = rlpEncode(RlpItem(tx.baseFields())).mid(1); // the fields without their list prefix
    // v 0 is the empty string (80), v 1 the byte 01; an r starting with 00 is written with 31 bytes.
    const QByteArray r11 = QByteArray(32, '\x11');
    const QByteArray r22 = QByteArray(32, '\x22');
    struct {
        QByteArray signature;
        QByteArray tail; // v, r, s as RLP
    } cases[] = {
        {r11 + r11 + QByteArray(1, '\0'), "\x80\xa0" + r11 + "\xa0" + r11},
        {r11 + r11 + QByteArray(1, '\1'), "\x01\xa0" + r11 + "\xa0" + r11},
        {QByteArray(1, '\0') + r22.left(31) + r22 + QByteArray(1, '\0'), "\x80\x9f" + r22.left(31) + "\xa0" + r22},
    };
    for (const auto &c : cases) {
        const SignedTx signedTx = runTask(tx.serialize(c.signature));
        EXPECT_TRUE(signedTx.rawTx.endsWith(c.tail)) << hexText(signedTx.rawTx).toStdString();
        EXPECT_TRUE(hexText(signedTx.rawTx).contains(hexText(base)));
        EXPECT_EQ(signedTx.txHash, QStringLiteral("0x") + hexText(runTask(walletKeccak256(signedTx.rawTx))));
    }

    // Recovery ids 2 and 3 and the legacy 27 and 28 have no y-parity form.
    for (int v : {2, 3, 27, 28})
        EXPECT_THROW(runTask(tx.serialize(signatureWithV(v))), ArgumentError) << v;
    try {
        runTask(tx.serialize(QByteArray(64, '\x11')));
        FAIL() << "a 64-byte signature was taken";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "signature must be 65 bytes (r||s||v), got 64");
    }
}

TEST(WalletSignDigest, TheNativeSignerOnlyGivesYParityAndRefusesOtherDigests)
{
    ensureCoreLibInstance();
    const QByteArray secret = bytesOfHex(kEip155Example.secret);
    for (int i = 0; i < 32; ++i) {
        const QByteArray digest = runTask(walletKeccak256(QByteArray::number(i)));
        const QByteArray signature = runTask(walletSignDigest(secret, digest));
        ASSERT_EQ(signature.size(), 65);
        EXPECT_LE(quint8(signature[64]), 1) << i;
    }
    EXPECT_THROW(runTask(walletSignDigest(secret, QByteArray(31, '\1'))), VeltoCryptoError);
}
