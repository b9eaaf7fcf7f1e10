// The wallet's address per space.
#include "wallet/wallet_service.h"
#include "../crypto/native_lib_support.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(WalletService, AddressPerSpaceOnlyOnceCreatedAndAStoredValueThatIsNotBase64Throws)
{
    ensureCoreLibInstance();
    auto credentials = std::make_shared<InMemoryCredentialStore>();
    WalletService wallet(credentials);
    const auto none = runTask(wallet.address(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(none));
    EXPECT_EQ(std::get<WalletUnavailable<QString>>(none).message, QStringLiteral("지갑 없음"));
    EXPECT_FALSE(credentials->peek(WalletService::storageKey(QStringLiteral("life"))));

    const auto made = runTask(wallet.createWallet(QStringLiteral("life")));
    ASSERT_TRUE(std::holds_alternative<WalletOk<QString>>(made));
    const QString address = std::get<WalletOk<QString>>(made).value;
    EXPECT_TRUE(address.startsWith(QStringLiteral("0x")));
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.createWallet(QStringLiteral("life")))).value, address);
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet.address(QStringLiteral("life")))).value, address);
    EXPECT_TRUE(std::holds_alternative<WalletUnavailable<QString>>(runTask(wallet.address(QStringLiteral("work")))));

    runTask(credentials->write(WalletService::storageKey(QStringLiteral("work")), QStringLiteral("not*base64")));
    EXPECT_THROW(runTask(wallet.address(QStringLiteral("work"))), FormatError);
}
