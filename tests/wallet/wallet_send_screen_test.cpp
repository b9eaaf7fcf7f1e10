// The send screen: the asset selector, the checks and their texts, the review sheet
// with its disabled send button, and the send step behind a "yes" given to the sheet
// by the test, against the fake chain.
#include "wallet/ui/wallet_send_screen.h"
#include "ui/widgets/velto_busy_button.h"
#include "wallet_screen_harness.h"
#include "widget_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velto;
using namespace velto::test;

namespace {

using Asset = WalletSendScreen::Asset;
const QString kRecipient = QStringLiteral("0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045");

class WalletSendScreenTest : public WalletScreenHarness {
protected:
    WalletSendScreen *open() { return host(new WalletSendScreen(*container, nav)); }

    // Fills the form and presses Enter in the amount field ("검토"); answers the
    // review sheet once it is open, or null when the check stopped short of it.
    VeltoBottomSheet *review(WalletSendScreen *screen, Asset asset, const QString &to, const QString &amount)
    {
        screen->selectAsset(asset);
        screen->recipientField()->setText(to);
        screen->amountField()->setText(amount);
        QSignalSpy settled(screen, &WalletSendScreen::settled);
        screen->amountField()->setFocus();
        QTest::keyClick(screen->amountField(), Qt::Key_Return);
        runUntil([&] { return sheet() != nullptr || !settled.isEmpty(); }, 5000);
        return sheet();
    }
    QString shownError(WalletSendScreen *screen) const
    {
        return screen->errorLabel()->isVisibleTo(screen) ? screen->errorLabel()->text() : QString();
    }
    QPushButton *sheetButton(const char *name) const
    {
        return sheet() ? sheet()->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // The sheet with the most the transfer can cost, once it is open.
    QWidget *costSheet() const
    {
        return sheet() ? sheet()->findChild<QWidget *>(QStringLiteral("sendCostSheet")) : nullptr;
    }
    QString costRow(const char *label) const
    {
        auto *row = costSheet() ? costSheet()->findChild<QLabel *>(QString::fromUtf8(label)) : nullptr;
        return row ? row->text() : QString();
    }
};

} // namespace

TEST_F(WalletSendScreenTest, TheSelectorMovesByArrowsAndKeepsTheTyping)
{
    WalletSendScreen *screen = open();
    EXPECT_EQ(screen->asset(), Asset::Usdc);
    EXPECT_TRUE(screen->segment(Asset::Usdc)->isChecked());
    EXPECT_EQ(screen->amountSuffix()->text(), QStringLiteral("USDC"));
    EXPECT_EQ(screen->recipientField()->placeholderText(), QStringLiteral("0x…"));
    EXPECT_EQ(screen->segment(Asset::Usdc)->accessibleDescription(), QStringLiteral("선택됨"));
    EXPECT_EQ(screen->segment(Asset::Eth)->accessibleDescription(), QStringLiteral("선택 안 됨"));

    screen->recipientField()->setText(QStringLiteral("0x12"));
    screen->amountField()->setText(QStringLiteral("1"));
    QTest::keyClick(screen->amountField(), Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !shownError(screen).isEmpty(); }, 5000));

    screen->segment(Asset::Usdc)->setFocus();
    QTest::keyClick(screen->segment(Asset::Usdc), Qt::Key_Right);
    EXPECT_EQ(screen->asset(), Asset::Eth);
    EXPECT_TRUE(screen->segment(Asset::Eth)->hasFocus());
    EXPECT_EQ(screen->amountSuffix()->text(), QStringLiteral("ETH"));
    EXPECT_TRUE(shownError(screen).isEmpty()); // another asset clears the error
    QTest::keyClick(screen->segment(Asset::Eth), Qt::Key_Right);
    EXPECT_EQ(screen->asset(), Asset::Btc);
    EXPECT_EQ(screen->recipientField()->placeholderText(), QStringLiteral("bc1…"));
    EXPECT_EQ(screen->segment(Asset::Btc)->accessibleDescription(), QStringLiteral("선택됨"));
    QTest::keyClick(screen->segment(Asset::Btc), Qt::Key_Right); // the last stays
    EXPECT_EQ(screen->asset(), Asset::Btc);
    QTest::keyClick(screen->segment(Asset::Btc), Qt::Key_Left);
    EXPECT_EQ(screen->asset(), Asset::Eth);
    EXPECT_EQ(screen->recipientField()->text(), QStringLiteral("0x12"));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("1"));

    // Only digits and points reach the amount, typed or pasted.
    screen->amountField()->clear();
    QTest::keyClicks(screen->amountField(), QStringLiteral("1a,2.5x"));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("12.5"));
    screen->amountField()->clear();
    screen->amountField()->insert(QStringLiteral("1,000.25 USDC"));
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral("1000.25"));
}

TEST_F(WalletSendScreenTest, EachCheckHasItsTextAndTheAddressComesFirst)
{
    WalletSendScreen *screen = open();
    const QString badEvm = QStringLiteral("받는 주소가 올바르지 않아요 (0x… 40자리)");
    const QString badBtc = QStringLiteral("받는 주소가 올바르지 않아요 (bc1…)");
    const QString badAmount = QStringLiteral("금액을 확인해 주세요");
    struct Case {
        Asset asset;
        QString to;
        QString amount;
        QString error;
    };
    const QList<Case> cases{
        {Asset::Usdc, QStringLiteral("0x12"), QString(), badEvm}, // both wrong: the address only
        {Asset::Eth, kRecipient.left(41), QStringLiteral("1"), badEvm},
        {Asset::Eth, QStringLiteral("0xd8da6bf26964af9d7eed9e03e53415d37aa9604 5"), QStringLiteral("1"), badEvm},
        // One letter's case off: the checksum fails, and a typo would lose the funds.
        {Asset::Usdc, QStringLiteral("0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045").replace(2, 1, u'D'),
         QStringLiteral("1"), badEvm},
        {Asset::Btc, QStringLiteral("BC1QW508D6QEJXTDG4Y5R3ZARVARY0C5XW7KV8F3T4"), QStringLiteral("1"), badBtc},
        {Asset::Btc, QStringLiteral("bc1qw508"), QStringLiteral("1"), badBtc},
        {Asset::Usdc, kRecipient, QString(), badAmount},
        {Asset::Usdc, kRecipient, QStringLiteral("0"), badAmount},
        {Asset::Usdc, kRecipient, QStringLiteral("0.000"), badAmount},
        {Asset::Usdc, kRecipient, QStringLiteral("1.2345678"), badAmount},
        {Asset::Eth, kRecipient, QStringLiteral("1.2.3"), badAmount},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(review(screen, c.asset, c.to, c.amount)) << c.to.toStdString();
        EXPECT_EQ(shownError(screen), c.error) << c.to.toStdString() << " / " << c.amount.toStdString();
    }
    savePicture("wallet_send_error.png");
    // Spaces around the address are trimmed away.
    VeltoBottomSheet *open = review(
        screen, Asset::Eth, QStringLiteral("  ") + kRecipient.toLower() + QStringLiteral(" "), QStringLiteral("1"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(shownError(screen).isEmpty()); // cleared as the sheet opened
    open->dismiss();
    ASSERT_TRUE(runUntil([&] { return !sheet() && !screen->isReviewing(); }, 2000));
}

TEST_F(WalletSendScreenTest, TheReviewSheetShowsWhatWasTypedAndOnlyCancels)
{
    createWallet();
    WalletSendScreen *screen = open();
    VeltoBottomSheet *s = review(screen, Asset::Eth, kRecipient, QStringLiteral(".5"));
    ASSERT_TRUE(s);
    const QStringList texts = visibleTexts(s);
    EXPECT_TRUE(texts.contains(QStringLiteral("보내기 확인")));
    EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("금액"))->text(), QStringLiteral(".5 ETH")); // as typed
    EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("네트워크"))->text(), QStringLiteral("Base"));
    EXPECT_EQ(s->findChild<QLabel *>(QStringLiteral("받는 주소"))->accessibleName(), kRecipient);
    EXPECT_TRUE(texts.contains(
        QStringLiteral("처음 보내는 주소예요. 금액과 주소를 다시 확인하세요 — 이 주소는 검증되지 않았어요.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("지연 송금 (안티 보이스피싱)")));
    auto *delayed = s->findChild<QCheckBox *>(QStringLiteral("delayedSendSwitch"));
    ASSERT_TRUE(delayed);
    EXPECT_FALSE(delayed->isChecked());
    EXPECT_FALSE(delayed->isEnabled());
    EXPECT_FALSE(delayed->accessibleDescription().isEmpty());
    QPushButton *send = sheetButton("confirmSend");
    ASSERT_TRUE(send);
    EXPECT_EQ(send->text(), QStringLiteral("보내기 준비 중"));
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(send->accessibleDescription().isEmpty());
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(sheet(), s);
    savePicture("wallet_send_review.png");

    // "취소" closes with no, and nothing is sent; the form stays as it was.
    QTest::mouseClick(sheetButton("confirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !sheet() && !screen->isReviewing(); }, 2000));
    EXPECT_TRUE(chain().bodies.isEmpty());
    EXPECT_FALSE(screen->txHash());
    EXPECT_EQ(screen->amountField()->text(), QStringLiteral(".5"));
    EXPECT_TRUE(screen->amountField()->hasFocus()); // back where Enter was pressed

    // Escape closes it too, and focus returns to the form.
    ASSERT_TRUE(review(screen, Asset::Btc, QStringLiteral("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"),
                       QStringLiteral("0.001")));
    EXPECT_EQ(sheet()->findChild<QLabel *>(QStringLiteral("네트워크"))->text(), QStringLiteral("Bitcoin"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !sheet() && !screen->isReviewing(); }, 2000));
    EXPECT_TRUE(screen->amountField()->hasFocus());
    EXPECT_EQ(nav.currentLocation(), QStringLiteral("/wallet")); // the screen itself stayed
}

// The send step behind a "yes": the test answers the sheet itself, as no button of the
// application can. ETH and USDC reach the fake chain signed by the space's key.
TEST_F(WalletSendScreenTest, ASendStepAnsweredYesBroadcastsSignedByTheSpacesKey)
{
    const QString from = createWallet();
    chain().fund(from, QStringLiteral("1000000000000000000"), QStringLiteral("10000000"));
    WalletSendScreen *screen = open();
    struct Case {
        Asset asset;
        const char *amount;
        const char *units;
        bool usdc;
        const char *shownAmount, *maxFee, *maxTotal; // what the cost sheet shows
    };
    for (const Case &c :
         {Case{Asset::Eth, ".25", "250000000000000000", false, "0.25 ETH", "0.0000504252 ETH", "0.2500504252 ETH"},
          Case{Asset::Usdc, "2.5", "2500000", true, "2.5 USDC", "0.0001248624 ETH", ""}}) {
        VeltoBottomSheet *s = review(screen, c.asset, kRecipient, QString::fromLatin1(c.amount));
        ASSERT_TRUE(s);
        EXPECT_FALSE(sheetButton("confirmSend")->isEnabled());
        const int before = int(chain().transactions.size());
        s->finish(true);
        // Before anything is signed: the most the transfer can cost.
        ASSERT_TRUE(runUntil([&] { return costSheet() != nullptr; }, 15000));
        EXPECT_EQ(costRow("금액"), QString::fromUtf8(c.shownAmount));
        EXPECT_EQ(costRow("최대 수수료"), QString::fromUtf8(c.maxFee));
        EXPECT_EQ(costRow("최대 합계"), QString::fromUtf8(c.maxTotal));
        EXPECT_EQ(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).size(), before);
        QPushButton *signAndSend = sheetButton("costSend");
        ASSERT_TRUE(signAndSend);
        EXPECT_EQ(signAndSend->text(), QStringLiteral("서명하고 보내기"));
        QTest::mouseClick(signAndSend, Qt::LeftButton);
        ASSERT_TRUE(runUntil([&] { return !screen->isBusy() && !screen->isReviewing(); }, 15000));
        ASSERT_TRUE(screen->txHash()) << shownError(screen).toStdString();
        ASSERT_EQ(chain().transactions.size(), before + 1);
        const FakeChainTx &tx = chain().transactions.last();
        EXPECT_EQ(tx.from, from.toLower());
        EXPECT_EQ(tx.to, kRecipient.toLower());
        EXPECT_EQ(tx.amount, QString::fromLatin1(c.units));
        EXPECT_EQ(tx.usdc, c.usdc);
        EXPECT_EQ(*screen->txHash(), tx.hash);
        EXPECT_EQ(screen->sentLabel()->text(), QStringLiteral("보냈어요 ✓\ntx: ") + tx.hash);
        EXPECT_TRUE(screen->sentLabel()->isVisibleTo(screen));
        EXPECT_TRUE(shownError(screen).isEmpty());
    }
    EXPECT_EQ(chain().account(kRecipient).usdc, QStringLiteral("2500000"));

    // "취소" on the cost: nothing is signed, and the screen says so.
    const qsizetype sentBefore = chain().transactions.size();
    VeltoBottomSheet *again = review(screen, Asset::Eth, kRecipient, QStringLiteral("0.1"));
    ASSERT_TRUE(again);
    again->finish(true);
    ASSERT_TRUE(runUntil([&] { return costSheet() != nullptr; }, 15000));
    QTest::mouseClick(sheetButton("costCancel"), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy() && !screen->isReviewing(); }, 15000));
    EXPECT_EQ(shownError(screen), QStringLiteral("보내기를 취소했어요. 아무것도 서명하지 않았어요."));
    EXPECT_EQ(chain().transactions.size(), sentBefore);

    // Bitcoin stops after the sheet, with nothing sent.
    const qsizetype bodies = chain().bodies.size();
    VeltoBottomSheet *s =
        review(screen, Asset::Btc, QStringLiteral("bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"), QStringLiteral("0.1"));
    ASSERT_TRUE(s);
    s->finish(true);
    ASSERT_TRUE(runUntil([&] { return !screen->isBusy() && !screen->isReviewing(); }, 5000));
    EXPECT_EQ(shownError(screen), QStringLiteral("비트코인 보내기는 준비 중이에요"));
    EXPECT_FALSE(screen->txHash());
    EXPECT_EQ(chain().bodies.size(), bodies);
}

// Failures of the send step end busy with a text and broadcast nothing: a thrown fee
// query, a refused nonce lookup (its text as the service gives it), and no wallet.
TEST_F(WalletSendScreenTest, SendFailuresEndBusyWithATextAndBroadcastNothing)
{
    WalletSendScreen *screen = open();
    const auto sendYes = [&](Asset asset) {
        VeltoBottomSheet *s = review(screen, asset, kRecipient, QStringLiteral("1"));
        if (!s)
            return false;
        s->finish(true);
        return runUntil([&] { return !screen->isBusy() && !screen->isReviewing(); }, 15000);
    };
    ASSERT_TRUE(sendYes(Asset::Eth));
    EXPECT_EQ(shownError(screen), QStringLiteral("지갑이 없어요"));

    const QString from = createWallet();
    chain().fund(from, QStringLiteral("5000000000000000000"), QStringLiteral("5000000"));
    chain().hook(QStringLiteral("eth_getBlockByNumber"),
                 FakeRpcHook::errorOf(Json{{"code", -32000}, {"message", "header not found"}}));
    ASSERT_TRUE(sendYes(Asset::Usdc));
    EXPECT_EQ(shownError(screen),
              QStringLiteral("보내지 못했어요. 네트워크 수수료나 잔액을 확인한 뒤 다시 시도해 주세요."));
    EXPECT_TRUE(screen->reviewButton()->isEnabled());
    EXPECT_FALSE(screen->reviewButton()->isBusy());

    // A node that names a fee beyond its bounds: the refusal's text, no cost sheet.
    chain().hook(QStringLiteral("eth_maxPriorityFeePerGas"), FakeRpcHook::resultOf(Json("0x3635c9adc5dea00000")));
    ASSERT_TRUE(sendYes(Asset::Eth));
    EXPECT_EQ(shownError(screen),
              QStringLiteral(
                  "네트워크 수수료가 한도를 넘어요: 가스당 최대 1000000000002 gwei (한도 100 gwei). 보내지 않았어요."));
    chain().hooks.clear();

    chain().hook(QStringLiteral("eth_getTransactionCount"),
                 FakeRpcHook::errorOf(Json{{"code", -32000}, {"message", "rate limited"}}));
    ASSERT_TRUE(sendYes(Asset::Eth));
    EXPECT_TRUE(shownError(screen).startsWith(QStringLiteral("nonce 조회 실패: "))) << shownError(screen).toStdString();
    EXPECT_TRUE(chain().bodiesOf(QStringLiteral("eth_sendRawTransaction")).isEmpty());
    EXPECT_TRUE(chain().transactions.isEmpty());
    EXPECT_FALSE(screen->txHash());
}
