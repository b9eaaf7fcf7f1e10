// The byte-level pieces of a transfer: amounts of any size, RLP, hexadecimal text and
// ERC-20 call data. The RLP table comes from npm's @ethereumjs/rlp
// (vectors/make_chain_vectors.mjs).
#include "wallet/big_uint.h"
#include "wallet/rlp.h"
#include "vectors/chain_vectors.h"

#include "chain_fixture.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(BigUint, ReadsWritesAndComputesBeyondSixtyFourBits)
{
    const BigUint wei = BigUint::fromDecimal(u"123456789012345678901234567890");
    EXPECT_EQ(wei.toDecimal(), "123456789012345678901234567890");
    EXPECT_EQ(BigUint::fromHex(wei.toHex()), wei);
    EXPECT_EQ(BigUint::fromBytes(wei.toBytes()), wei);
    EXPECT_EQ(BigUint::fromHex(u"00ff").toHex(), "ff");
    EXPECT_EQ(BigUint().toHex(), "0");
    EXPECT_EQ(BigUint().toDecimal(), "0");
    EXPECT_TRUE(BigUint().toBytes().isEmpty());
    EXPECT_EQ(BigUint::pow10(18).toDecimal(), "1000000000000000000");
    EXPECT_EQ(BigUint::pow10(19).toDecimal(), "10000000000000000000"); // one past a 19-digit chunk
    EXPECT_EQ((BigUint::pow10(30) + BigUint(1)).toDecimal(), "1000000000000000000000000000001");
    EXPECT_EQ((BigUint::pow10(30) - BigUint(1)).toDecimal(), QString(30, QLatin1Char('9')));
    EXPECT_EQ((wei * BigUint::pow10(6)) / 1'000'000, wei);
    EXPECT_EQ(BigUint::pow10(20) % 7, 2u); // 10^20 mod 7 = (10 mod 7)^20 mod 7 = 3^20 mod 7 = 2
    EXPECT_EQ(BigUint(quint64(-1)).toU64(), quint64(-1));
    EXPECT_FALSE((BigUint(quint64(-1)) + BigUint(1)).toU64());
    EXPECT_LT(BigUint(5), BigUint::pow10(20));

    EXPECT_THROW(BigUint(1) - BigUint(2), RangeError);
    EXPECT_THROW(BigUint(1).divMod(0), RangeError);
    for (const char16_t *bad : {u"", u"-1", u" 1", u"1.0", u"1e3", u"０"})
        EXPECT_THROW(BigUint::fromDecimal(bad), FormatError) << QString::fromUtf16(bad).toStdString();
    for (const char16_t *bad : {u"", u"0x1", u"g"})
        EXPECT_THROW(BigUint::fromHex(bad), FormatError);
}

TEST(Rlp, EncodesAsTheIndependentEncoderDoes)
{
    for (const RlpVector &v : rlpVectors())
        EXPECT_EQ(hexText(rlpEncode(v.item)), QLatin1String(v.encoded)) << v.name;
}

TEST(Rlp, IntegersLengthsAndUnencodableItems)
{
    EXPECT_TRUE(intToMinimalBytes(BigUint()).isEmpty());
    EXPECT_EQ(hexText(rlpEncode(intToMinimalBytes(BigUint()))), "80");
    EXPECT_EQ(hexText(intToMinimalBytes(BigUint(8453))), "2105");
    EXPECT_EQ(hexText(rlpEncode(intToMinimalBytes(BigUint(8453)))), "822105");
    struct {
        qsizetype length;
        int offset;
        const char *prefix;
    } lengths[] = {{0, 0x80, "80"},       {55, 0x80, "b7"}, {56, 0x80, "b838"}, {255, 0x80, "b8ff"},
                   {256, 0x80, "b90100"}, {55, 0xc0, "f7"}, {56, 0xc0, "f838"}, {70000, 0xc0, "fa011170"}};
    for (const auto &l : lengths)
        EXPECT_EQ(hexText(rlpEncodeLength(l.length, l.offset)), QLatin1String(l.prefix)) << l.length;
    EXPECT_THROW(rlpEncode(RlpItem()), ArgumentError);
    EXPECT_THROW(rlpEncode(RlpItem::list({QByteArray("a"), RlpItem()})), ArgumentError);
}

TEST(HexText, ReadsEitherCaseWithOrWithoutPrefixAndRefusesTheRest)
{
    struct {
        const char *text;
        const char *bytes;
    } good[] = {{"0xabc", "0abc"}, {"ABcd", "abcd"}, {"0x", ""}, {"", ""}, {"0x00ff", "00ff"}, {"f", "0f"}};
    for (const auto &g : good)
        EXPECT_EQ(hexText(hexToBytes(QLatin1String(g.text))), QLatin1String(g.bytes)) << g.text;
    for (const char *bad : {"0xzz", "0X12", "12 34", "0x0x12", "1g", "٣٣"})
        EXPECT_THROW(hexToBytes(QString::fromUtf8(bad)), FormatError) << bad;
    EXPECT_EQ(bytesToHex(QByteArray::fromHex("00AB")), "00ab");
}

TEST(Erc20TransferData, SelectorAddressWordAndAmountWord)
{
    const QByteArray to = QByteArray::fromHex("d8da6bf26964af9d7eed9e03e53415d37aa96045");
    const QByteArray data = erc20TransferData(to, BigUint(1'500'000));
    ASSERT_EQ(data.size(), 68);
    EXPECT_EQ(hexText(data), "a9059cbb000000000000000000000000d8da6bf26964af9d7eed9e03e53415d37aa96045"
                             "000000000000000000000000000000000000000000000000000000000016e360");
    EXPECT_EQ(erc20TransferData(to, BigUint()).right(32), QByteArray(32, '\0'));
    EXPECT_EQ(hexText(erc20TransferData(to, BigUint::fromHex(QString(64, QLatin1Char('f')))).right(32)),
              QString(64, QLatin1Char('f')));

    try {
        erc20TransferData(to.left(19), BigUint(1));
        FAIL() << "a 19-byte address was taken";
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "address must be 20 bytes");
    }
    // One byte more than a word would shift every figure after it.
    EXPECT_THROW(erc20TransferData(to, BigUint::pow10(78)), ArgumentError);
}

TEST(StripLeadingZeros, KeepsAtLeastTheLastByte)
{
    EXPECT_EQ(hexText(stripLeadingZeros(QByteArray::fromHex("0000ab00"))), "ab00");
    EXPECT_EQ(hexText(stripLeadingZeros(QByteArray::fromHex("0000"))), "00");
    EXPECT_TRUE(stripLeadingZeros(QByteArray()).isEmpty());
}
