// The wallet screen against the fake chain and Bitcoin balance service: the empty
// view and creation, the wallet view with both loads, its failures, the badge, the
// receive codes read back, and one wallet per space.
#include "wallet/ui/wallet_screen.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_connection_badge.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "qr_decode.h"
#include "wallet_screen_harness.h"
#include "widget_texts.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace velto;
using namespace velto::test;

namespace {

using View = WalletScreen::View;

class WalletScreenTest : public WalletScreenHarness {
protected:
    WalletScreen *open()
    {
        auto *screen = host(new WalletScreen(*container, nav));
        EXPECT_TRUE(runUntil([screen] { return screen->view() != View::Loading && !screen->isBusy(); }, 15000));
        return screen;
    }
    // The code as the screen paints it, read back.
    static QString readBack(QrCodeView *code)
    {
        const std::optional<QByteArray> bytes = decodeQr(code->parentWidget()->grab().toImage());
        return bytes ? QString::fromUtf8(*bytes) : QStringLiteral("<unreadable>");
    }
};

} // namespace

TEST_F(WalletScreenTest, EmptyViewCreatesTheWalletAndLoadsBothBalancesInPlace)
{
    WalletScreen *screen = open();
    ASSERT_EQ(screen->view(), View::Empty);
    const QStringList texts = visibleTexts(screen);
    EXPECT_TRUE(texts.contains(QStringLiteral("이 기기에 지갑을 만들어요")));
    EXPECT_TRUE(texts.contains(QStringLiteral("키는 이 기기에만 저장돼요. VELTO는 잔액도 상대도 모릅니다.")));
    EXPECT_EQ(screen->createButton()->text(), QStringLiteral("지갑 만들기"));
    EXPECT_TRUE(chain().bodies.isEmpty()); // nothing asked of the chain without a wallet
    savePicture("wallet_empty_view.png");

    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    EXPECT_TRUE(screen->createButton()->isBusy());
    ASSERT_TRUE(runUntil([screen] { return screen->view() == View::Wallet && !screen->isBusy(); }, 15000));
    const QString address = *screen->address();
    EXPECT_EQ(credentials->inner.peek(WalletService::storageKey(QStringLiteral("life"))).has_value(), true);
    EXPECT_FALSE(credentials->inner.peek(WalletService::storageKey(QStringLiteral("work"))));
    // Both Base balances were asked of the chain for the new address, then Bitcoin.
    QStringList asked;
    for (const Json &b : chain().bodies)
        asked << qs(b["method"].get<std::string>());
    EXPECT_EQ(asked, (QStringList{"eth_getBalance", "eth_call"}));
    EXPECT_EQ(qs(chain().bodiesOf(QStringLiteral("eth_getBalance")).first()["params"][0].get<std::string>()), address);
    EXPECT_EQ(screen->balanceText(QStringLiteral("ETH")), QStringLiteral("0"));
    EXPECT_EQ(screen->balanceText(QStringLiteral("USDC")), QStringLiteral("0"));
    EXPECT_EQ(screen->balanceText(QStringLiteral("BTC")), QStringLiteral("0"));
    EXPECT_TRUE(screen->btcAddress().has_value());

    // Funded, a new visit shows the figures, cut to six fraction digits.
    chain().fund(address, QStringLiteral("1234567890000000000"), QStringLiteral("1500000"));
    chain().bitcoin[*screen->btcAddress()] = {QStringLiteral("62345"), QStringLiteral("50000")};
    screen->deleteLater();
    WalletScreen *again = open();
    ASSERT_EQ(again->view(), View::Wallet);
    EXPECT_EQ(again->balanceText(QStringLiteral("ETH")), QStringLiteral("1.234567"));
    EXPECT_EQ(again->balanceText(QStringLiteral("USDC")), QStringLiteral("1.5"));
    EXPECT_EQ(again->balanceText(QStringLiteral("BTC")), QStringLiteral("0.000123"));
    EXPECT_FALSE(again->balanceStatus()->isVisibleTo(again));
    EXPECT_FALSE(again->balanceRetryRow()->isVisibleTo(again));
    savePicture("wallet_view.png");
}

TEST_F(WalletScreenTest, WalletViewCodesReadBackCopyWithSnackBarsAndSendStaysDisabled)
{
    const QString address = createWallet();
    WalletScreen *screen = open();
    ASSERT_EQ(screen->view(), View::Wallet);
    ASSERT_TRUE(screen->btcQr());
    const QString btc = *screen->btcAddress();
    EXPECT_TRUE(btc.startsWith(QStringLiteral("bc1")));
    EXPECT_EQ(readBack(screen->addressQr()), address);
    EXPECT_EQ(readBack(screen->btcQr()), btc);
    EXPECT_EQ(screen->addressQr()->accessibleName(), QStringLiteral("받는 주소 QR 코드: ") + address);
    EXPECT_EQ(screen->btcQr()->accessibleName(), QStringLiteral("비트코인 받는 주소 QR 코드: ") + btc);
    EXPECT_EQ(screen->addressLabel()->accessibleName(), address);
    EXPECT_EQ(screen->addressLabel()->font().family(), QFont(QStringLiteral("FiraCode")).family());
    const QStringList texts = visibleTexts(screen);
    for (const char *t : {"받기", "이 주소로 받아요", "비트코인 받기", "이 주소로 BTC를 받아요 (bech32)", "잔액"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;

    screen->copyButton()->setFocus();
    QTest::keyClick(screen->copyButton(), Qt::Key_Space);
    EXPECT_EQ(QApplication::clipboard()->text(), address);
    EXPECT_EQ(toastText(), QStringLiteral("주소를 복사했어요"));
    EXPECT_EQ(VeltoToast::current(window.get())->duration(), std::chrono::milliseconds(4000));
    QTest::mouseClick(screen->btcCopyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), btc);
    EXPECT_EQ(toastText(), QStringLiteral("BTC 주소를 복사했어요"));

    EXPECT_EQ(screen->sendButton()->text(), QStringLiteral("보내기 (준비 중)"));
    EXPECT_FALSE(screen->sendButton()->isEnabled());
    EXPECT_FALSE(screen->sendButton()->accessibleDescription().isEmpty());
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/wallet")); // leads nowhere
}

// A store that cannot be read is not "no wallet": an error view with a retry, never
// the offer to make a second key; a creation that fails ends with a text and keeps
// nothing.
TEST_F(WalletScreenTest, AnUnreadableStoreShowsTheErrorViewAndAFailedCreationKeepsNothing)
{
    credentials->broken = true;
    WalletScreen *screen = open();
    ASSERT_EQ(screen->view(), View::Failed);
    EXPECT_FALSE(screen->createButton()->isVisibleTo(screen));
    ASSERT_TRUE(screen->failedCard()->actionButton());
    EXPECT_EQ(screen->failedCard()->actionButton()->text(), QStringLiteral("다시 시도"));
    EXPECT_TRUE(screen->failedCard()->isVisibleTo(screen));

    credentials->broken = false;
    QTest::mouseClick(screen->failedCard()->actionButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == View::Empty && !screen->isBusy(); }, 15000));

    credentials->failWrites = true;
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([screen] { return !screen->isBusy(); }, 15000));
    EXPECT_EQ(screen->view(), View::Empty);
    EXPECT_FALSE(screen->createButton()->isBusy());
    EXPECT_TRUE(screen->createButton()->isEnabled());
    EXPECT_TRUE(screen->createError()->isVisibleTo(screen));
    EXPECT_EQ(screen->createError()->text(), QStringLiteral("지갑을 만들지 못했어요. 잠시 후 다시 시도해 주세요."));
    EXPECT_FALSE(credentials->inner.peek(WalletService::storageKey(QStringLiteral("life"))));

    credentials->failWrites = false;
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([screen] { return screen->view() == View::Wallet && !screen->isBusy(); }, 15000));
    EXPECT_FALSE(screen->createError()->isVisibleTo(screen));
}

// Which balance lines a failure leaves: the retry row only when both Base queries
// failed, "—" for one that failed alone, and for Bitcoin only ever "—".
TEST_F(WalletScreenTest, BalanceFailuresLeaveDashesOrTheRetryRow)
{
    const QString address = createWallet();
    chain().fund(address, QStringLiteral("2000000000000000000"), QStringLiteral("7250000"));
    const Json refused = Json{{"code", -32000}, {"message", "upstream down"}};

    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::errorOf(refused));
    WalletScreen *one = open();
    EXPECT_EQ(one->balanceText(QStringLiteral("ETH")), QStringLiteral("—"));
    EXPECT_EQ(one->balanceText(QStringLiteral("USDC")), QStringLiteral("7.25"));
    EXPECT_FALSE(one->balanceRetryRow()->isVisibleTo(one));
    one->deleteLater();

    chain().esploraStatus = 503;
    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::errorOf(refused));
    chain().hook(QStringLiteral("eth_call"), FakeRpcHook::resultOf(Json("0x")));
    WalletScreen *both = open();
    EXPECT_TRUE(both->balanceRetryRow()->isVisibleTo(both));
    EXPECT_TRUE(both->balanceText(QStringLiteral("ETH")).isEmpty()); // the lines give way to the row
    EXPECT_TRUE(visibleTexts(both).contains(QStringLiteral("잔액을 불러오지 못했어요")));
    EXPECT_EQ(both->balanceRetryButton()->text(), QStringLiteral("다시"));

    QTest::mouseClick(both->balanceRetryButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([both] { return !both->isBusy(); }, 15000));
    EXPECT_FALSE(both->balanceRetryRow()->isVisibleTo(both));
    EXPECT_EQ(both->balanceText(QStringLiteral("ETH")), QStringLiteral("2"));
    EXPECT_EQ(both->balanceText(QStringLiteral("USDC")), QStringLiteral("7.25"));
    EXPECT_EQ(both->balanceText(QStringLiteral("BTC")), QStringLiteral("—"));
    EXPECT_TRUE(both->btcQr()); // the address shows whatever its balance does
}

// A balance of 300,000 hexadecimal digits and a Bitcoin sum of 300,000 digits are no
// balances: each line shows "—", the other figures stand, and the screen's thread
// never waits on the reading (it stalled seconds when such figures were parsed on it).
TEST_F(WalletScreenTest, FiguresLongerThanTheirKindShowDashesWithoutStallingTheScreen)
{
    const QString address = createWallet();
    const QString btc = *okValue(runTask(wallet()->btcAddress(QStringLiteral("life"))));
    chain().fund(address, QStringLiteral("0"), QStringLiteral("7250000"));
    WalletScreen *screen = open();
    ASSERT_TRUE(runUntil([screen] { return screen->btcQr() && !screen->isBusy(); }, 15000));

    chain().hook(QStringLiteral("eth_getBalance"), FakeRpcHook::resultOf(Json("0x" + std::string(300'000, 'f'))));
    chain().esploraRawBody =
        QByteArray(R"({"chain_stats":{"funded_txo_sum":")") + QByteArray(300'000, '9') + R"(","spent_txo_sum":0}})";
    // The longest the screen's thread went without turning its event loop while the
    // figures were read again.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    tick.start();
    screen->reload();
    ASSERT_TRUE(runUntil([screen] { return screen->view() == View::Wallet && !screen->isBusy(); }, 15000));
    tick.stop();
    EXPECT_EQ(screen->balanceText(QStringLiteral("ETH")), QStringLiteral("—"));
    EXPECT_EQ(screen->balanceText(QStringLiteral("USDC")), QStringLiteral("7.25"));
    EXPECT_EQ(screen->balanceText(QStringLiteral("BTC")), QStringLiteral("—"));
    EXPECT_EQ(screen->btcAddress(), btc);
    EXPECT_LT(longestGap, 400);
}

TEST_F(WalletScreenTest, TheBadgeFollowsTheVerifiedTier)
{
    createWallet();
    struct Case {
        const char *tier;
        const char *label; // null: no badge
    };
    const Case cases[] = {{"none", nullptr}, {"gold", "골드 검증됨"}, {"persona", "검증됨"}};
    for (const Case &c : cases) {
        account().verifiedTier = QString::fromLatin1(c.tier);
        myVerifiedTierProvider(*container).reload();
        runTask(myVerifiedTierProvider(*container).settled());
        WalletScreen *screen = open();
        ASSERT_EQ(screen->view(), View::Wallet);
        if (!c.label) {
            EXPECT_FALSE(screen->badge()) << c.tier;
        } else {
            ASSERT_TRUE(screen->badge()) << c.tier;
            const QString label = QString::fromUtf8(c.label);
            EXPECT_EQ(screen->badge()->label()->text(), label);
            EXPECT_EQ(screen->badge()->accessibleName(), label + QStringLiteral(" 계정"));
            EXPECT_TRUE(screen->badge()->isVisibleTo(screen));
        }
        screen->deleteLater();
        QCoreApplication::processEvents();
    }
}

TEST_F(WalletScreenTest, LifeAndWorkEachHoldTheirOwnWallet)
{
    WalletScreen *life = open();
    QTest::mouseClick(life->createButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([life] { return life->view() == View::Wallet && !life->isBusy(); }, 15000));
    const QString lifeAddress = *life->address();
    life->deleteLater();

    activeSpaceProvider(*container).set(VeltoSpace::Work);
    WalletScreen *work = open();
    ASSERT_EQ(work->view(), View::Empty);
    QTest::mouseClick(work->createButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([work] { return work->view() == View::Wallet && !work->isBusy(); }, 15000));
    EXPECT_NE(*work->address(), lifeAddress);
    EXPECT_EQ(readBack(work->addressQr()), *work->address());
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet()->address(QStringLiteral("life")))).value, lifeAddress);
    EXPECT_EQ(std::get<WalletOk<QString>>(runTask(wallet()->address(QStringLiteral("work")))).value, *work->address());
}
