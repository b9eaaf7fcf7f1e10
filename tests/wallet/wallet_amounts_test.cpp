// Amounts as the wallet shows and reads them, and the recipient checks of the send form.
#include "wallet/evm_address.h"
#include "wallet/ui/wallet_screen.h"
#include "wallet/ui/wallet_send_screen.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {
using Asset = WalletSendScreen::Asset;
}

TEST(WalletAmounts, ShownWithSixFractionDigitsCutNeverRounded)
{
    struct Case {
        const char *units;
        int decimals;
        const char *shown;
    };
    const Case cases[] = {
        {"1234567890000000000", 18, "1.234567"}, // 1.23456789 ETH
        {"1500000", 6, "1.5"},
        {"12345", 8, "0.000123"},
        {"999999999999", 18, "0"}, // just below 0.000001 ETH
        {"0", 18, "0"},
        {"0", 6, "0"},
        {"1999999999999999999", 18, "1.999999"},
        {"2000000", 6, "2"},
        {"100000000", 8, "1"},
        // Far beyond 64 bits.
        {"123456789012345678901234567890000000000000", 18, "123456789012345678901234.56789"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WalletScreen::fmtUnits(BigUint::fromDecimal(QString::fromLatin1(c.units)), c.decimals),
                  QString::fromLatin1(c.shown))
            << c.units;
}

TEST(WalletAmounts, TypedTextToUnitsRefusesWhatItCannotKeepWhole)
{
    struct Case {
        const char *text;
        int decimals;
        const char *units; // null: refused
    };
    const Case cases[] = {
        {"1.234567", 6, "1234567"},
        {"1.2345678", 6, nullptr}, // seven fraction digits for USDC
        {".5", 18, "500000000000000000"},
        {"1.", 6, "1000000"},
        {"  2.5 ", 6, "2500000"},
        {"0", 6, "0"}, // zero is read; the review refuses it
        {"0.000", 6, "0"},
        {"1.2.3", 6, nullptr},
        {"", 6, nullptr},
        {"   ", 6, nullptr},
        {".", 6, "0"},
        {"1e5", 6, nullptr},
        {"-1", 6, nullptr},
        {"1,5", 6, nullptr},
        {"١", 6, nullptr}, // a non-ASCII digit
        {"99999999999999999999999999", 18, "99999999999999999999999999000000000000000000"},
    };
    for (const Case &c : cases) {
        const std::optional<BigUint> units = WalletSendScreen::toUnits(QString::fromUtf8(c.text), c.decimals);
        if (!c.units) {
            EXPECT_FALSE(units) << c.text;
            continue;
        }
        ASSERT_TRUE(units) << c.text;
        EXPECT_EQ(units->toDecimal(), QString::fromLatin1(c.units)) << c.text;
    }
}

// Shapes of both networks, and the mixed-case checksum with the published examples of
// its proposal (EIP-55's test addresses).
TEST(WalletAmounts, RecipientChecksPerNetworkWithTheMixedCaseChecksum)
{
    ensureCoreLibInstance();
    struct Case {
        Asset asset;
        const char *address;
        bool valid;
    };
    const Case cases[] = {
        {Asset::Usdc, "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", true},
        {Asset::Eth, "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359", true},
        {Asset::Eth, "0xdbF03B407c01E7cD3CBea99509d93f8DDDC8C6FB", true},
        {Asset::Eth, "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDb", true},
        {Asset::Eth, "0x5aaeb6053F3E94C9b9A09f33669435E7Ef1BeAed", false}, // one letter's case changed
        {Asset::Usdc, "0xD1220A0cf47c7B9Be7A2E6BA89F429762e7b9aDB", false},
        {Asset::Eth, "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed", true}, // no checksum given
        {Asset::Eth, "0x5AAEB6053F3E94C9B9A09F33669435E7EF1BEAED", true}, // no checksum given
        {Asset::Eth, "  0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed  ", true},
        {Asset::Eth, "0x5aaeb6053f3e94c9b9a09f33669435e7ef1bea", false},   // 38 digits
        {Asset::Eth, "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beae", false},  // 39 digits
        {Asset::Eth, "0x5aaeb6053f3e94c9b9a0 f33669435e7ef1beaed", false}, // a space inside
        {Asset::Eth, "5aaeb6053f3e94c9b9a09f33669435e7ef1beaed00", false},
        {Asset::Eth, "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaeg", false},
        {Asset::Btc, "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", true},
        {Asset::Btc, "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq", true},
        {Asset::Btc, "BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4", false}, // upper case
        {Asset::Btc, "bc1qw508", false},                                   // five after "bc1"
        {Asset::Btc, "bc1qw508d", true},                                   // six: the shape only
        {Asset::Btc, "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3tb", false}, // "b" is not bech32
        {Asset::Btc, "0x5aaeb6053f3e94c9b9a09f33669435e7ef1beaed", false},
        {Asset::Usdc, "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runTask(WalletSendScreen::isValidAddress(c.asset, QString::fromLatin1(c.address))), c.valid)
            << c.address;
    EXPECT_THROW(runTask(hasValidEvmChecksum(QStringLiteral("0x12"))), ArgumentError);
}
