// Two people, their wallets and a payment request, end to end: Bob, without a
// wallet, is led from the conversation to the wallet screen and makes one there; Alice
// asks him for a payment in their conversation; Bob's client pays the request's
// address in ETH and in USDC through the send service; the fake chain recovers Bob as
// the sender, and Alice's wallet screen, opened anew, shows what arrived.
#include "router/screen_registry.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/wallet_screen.h"
#include "wallet/wallet_module.h"
#include "wallet/wallet_providers.h"
#include "wallet/wallet_service.h"
#include "../conversation/screen_pair.h"
#include "../conversation/sheet_buttons.h"
#include "fake_chain.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

class WalletE2eTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth([](AppContainer &c) { registerWalletMessageKinds(c); });
        registerWalletScreens(registry);
    }

    // The screen the route table builds for the navigator's current page.
    WalletScreen *openWalletScreen(AppContainer &c)
    {
        auto *screen = qobject_cast<WalletScreen *>(registry.create(c, nav, nav.currentPage()->match));
        if (!screen)
            return nullptr;
        screen->setParent(&window);
        screen->resize(480, 1100);
        screen->show();
        runUntil([screen] { return screen->view() != WalletScreen::View::Loading && !screen->isBusy(); }, 15000);
        return screen;
    }

    FakeChain &chain() { return service.state<FakeChain>(); }
    ScreenRegistry registry;
};

QCoro::Task<QByteArray> signAsBobsWallet(std::shared_ptr<WalletService> wallet, QByteArray digest)
{
    const WalletResult<QByteArray> signature = co_await wallet->signDigest(QStringLiteral("life"), digest);
    if (!okValue(signature))
        throw StateError(QStringLiteral("서명 실패"));
    co_return QByteArray(*okValue(signature));
}

} // namespace

TEST_F(WalletE2eTest, BobIsLedToMakeAWalletAndPaysAlicesRequestInEthAndUsdc)
{
    // Bob has no wallet: the attach sheet's way to one opens "/wallet", whose screen
    // makes it.
    screen->attachButton()->click();
    QPushButton *toWallet = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen);
            toWallet = sheet ? sheet->findChild<QPushButton *>(QStringLiteral("attachPaymentRemedy")) : nullptr;
            return toWallet != nullptr;
        },
        5000));
    QTest::mouseClick(toWallet, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/wallet"); }, 5000));
    WalletScreen *bobsWallet = openWalletScreen(*bob.container);
    ASSERT_TRUE(bobsWallet);
    ASSERT_EQ(bobsWallet->view(), WalletScreen::View::Empty);
    QTest::mouseClick(bobsWallet->createButton(), Qt::LeftButton);
    ASSERT_TRUE(
        runUntil([&] { return bobsWallet->view() == WalletScreen::View::Wallet && !bobsWallet->isBusy(); }, 15000));
    const QString bobAddress = *bobsWallet->address();
    chain().fund(bobAddress, QStringLiteral("3000000000000000000"), QStringLiteral("20000000"));

    // Alice makes her wallet and asks Bob, in their conversation, to pay it.
    const WalletResult<QString> made =
        runTask(walletServiceProvider(*alice.container)->createWallet(QStringLiteral("life")));
    ASSERT_TRUE(okValue(made));
    const QString aliceAddress = *okValue(made);
    PaymentRequest ask;
    ask.address = aliceAddress;
    ask.amount = QStringLiteral("0.5");
    ask.token = QStringLiteral("ETH");
    ask.memo = QStringLiteral("저녁값");
    ASSERT_TRUE(runTask(a->send(paymentRequestContent(ask)), 15000));

    // Bob's screen shows the request; his client pays the address it carries.
    const PaymentRequest *received = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            const ChatMessage *last = lastOnBobsScreen();
            received = last ? paymentRequestOf(*last) : nullptr;
            return received != nullptr;
        },
        15000));
    EXPECT_EQ(received->address, aliceAddress);
    const QString payTo = received->address;

    const std::shared_ptr<WalletService> bobsKeys = walletServiceProvider(*bob.container);
    const WalletSignCallback sign = [bobsKeys](QByteArray digest) {
        return signAsBobsWallet(bobsKeys, std::move(digest));
    };
    // Bob agrees to the most each transfer can cost, as he does on the cost sheet.
    const WalletCostCallback agree = [](TransferCost) -> QCoro::Task<bool> { co_return true; };
    const WalletResult<QString> eth =
        runTask(walletSendServiceFor(*bob.container)
                    ->sendNative({bobAddress, sign, payTo, BigUint::fromDecimal(u"500000000000000000"), agree}),
                15000);
    ASSERT_TRUE(okValue(eth)) << std::get<WalletUnavailable<QString>>(eth).message.toStdString();
    const WalletResult<QString> usdc =
        runTask(walletSendServiceFor(*bob.container)
                    ->sendToken({BigUint::fromDecimal(u"12500000"), bobAddress, sign, payTo, agree}),
                15000);
    ASSERT_TRUE(okValue(usdc)) << std::get<WalletUnavailable<QString>>(usdc).message.toStdString();

    // The fake chain recovered Bob from each signature and moved the funds to Alice.
    ASSERT_EQ(chain().transactions.size(), 2);
    for (const FakeChainTx &tx : chain().transactions) {
        EXPECT_EQ(tx.from, bobAddress.toLower());
        EXPECT_EQ(tx.to, aliceAddress.toLower());
    }
    EXPECT_EQ(*okValue(eth), chain().transactions.at(0).hash);
    EXPECT_EQ(*okValue(usdc), chain().transactions.at(1).hash);

    // Alice's wallet screen, opened anew, shows both balances.
    nav.go(QStringLiteral("/wallet"));
    WalletScreen *alicesWallet = openWalletScreen(*alice.container);
    ASSERT_TRUE(alicesWallet);
    ASSERT_EQ(alicesWallet->view(), WalletScreen::View::Wallet);
    EXPECT_EQ(*alicesWallet->address(), aliceAddress);
    EXPECT_EQ(alicesWallet->balanceText(QStringLiteral("ETH")), QStringLiteral("0.5"));
    EXPECT_EQ(alicesWallet->balanceText(QStringLiteral("USDC")), QStringLiteral("12.5"));
}
