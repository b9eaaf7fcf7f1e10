// Payment requests and receipts as kinds of message: their records on the wire, the
// card the conversation list draws, the request form, and the attach sheet's entry on
// a real screen with and without a wallet.
#include "conversation/conversation_providers.h"
#include "conversation/ui/message_text.h"
#include "wallet/payment_kinds.h"
#include "wallet/ui/payment_card_painter.h"
#include "wallet/ui/payment_kind_views.h"
#include "wallet/ui/payment_request_sheet.h"
#include "wallet/wallet_module.h"
#include "wallet/wallet_service.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "../conversation/bubble_harness.h"
#include "../conversation/kind_round_trip.h"
#include "../conversation/screen_pair.h"
#include "../conversation/sheet_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

#define VELTO_PAY_TO "0xd8dA6BF26964aF9D7eEd9e03E53415D37aA96045"
#define VELTO_PAID_HASH "0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060"
const PaymentRequest kRequest{QStringLiteral(VELTO_PAY_TO), QStringLiteral("0.5"), QStringLiteral("ETH"), 8453,
                              std::nullopt};
const PaymentReceipt kReceipt{QStringLiteral(VELTO_PAID_HASH), QStringLiteral("1"), QStringLiteral("USDC"), 8453};

MessageKinds walletKinds()
{
    MessageKinds kinds;
    kinds.add(paymentRequestKind(), paymentRequestKindView());
    kinds.add(paymentReceiptKind(), paymentReceiptKindView());
    return kinds;
}

ChatMessage cardMessage(qint64 seq, MessageContent content, bool mine = false)
{
    ChatMessage m = messageOf(content);
    m.seq = seq;
    m.isMine = mine;
    m.time = QStringLiteral("오후 3:07");
    return m;
}

} // namespace

TEST(PaymentRecords, EncodeCompactlyWithVersionFirstAndMemoOnlyWhenPresent)
{
    PaymentRequest r = kRequest;
    EXPECT_EQ(r.encode(), QByteArray(R"({"v":1,"type":"payment_request","address":")" VELTO_PAY_TO
                                     R"(","amount":"0.5","token":"ETH","chainId":8453})"));
    r.memo = QStringLiteral("점심");
    EXPECT_EQ(PaymentRequest::fromJson(parseJson(r.encode())), r);
    EXPECT_THROW(PaymentReceipt::fromJson(parseJson(R"({"txHash":"h","amount":"1","token":"ETH"})")), FormatError);
    for (const char *ok : {"0", "0.5", "12.", ".5"})
        EXPECT_TRUE(isDecimalAmount(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", ".", "1.2.3", "1e3", "-1", "1,5"})
        EXPECT_FALSE(isDecimalAmount(QString::fromLatin1(bad))) << bad;
}

TEST(PaymentKinds, RequestsAndReceiptsRoundTripAndABodyThatDoesNotReadIsACardThatSaysSo)
{
    PaymentRequest withMemo = kRequest;
    withMemo.memo = QStringLiteral("점심");
    expectKindRoundTrips<PaymentRequest>(
        paymentRequestKind(), {kRequest, withMemo},
        {R"({"v":1,"type":"payment_request","address":"a","amount":"1","token":"ETH","chainId":"8453"})",
         R"({"v":1,"type":"payment_request","address":5,"amount":"1","token":"ETH","chainId":8453})",
         R"({"v":1,"type":"payment_request","address":"a","amount":"1","token":"ETH","chainId":8453,"memo":1})"});
    expectKindRoundTrips<PaymentReceipt>(
        paymentReceiptKind(), {kReceipt},
        {R"({"v":1,"type":"payment_receipt","txHash":"h","amount":1,"token":"ETH","chainId":8453})"});

    const MessageKinds kinds = walletKinds();
    struct Case {
        const char *plaintext;
        DecodedEnvelope expected;
    };
    const QList<Case> cases{
        {R"({"v":1,"type":"payment_request","address":")" VELTO_PAY_TO
         R"(","amount":"0.5","token":"ETH","chainId":8453})",
         DecodedEnvelope{{}, {}, {}, paymentRequestContent(kRequest)}},
        {R"({"v":1,"type":"payment_receipt","txHash":")" VELTO_PAID_HASH
         R"(","amount":"1","token":"USDC","chainId":8453.0,"memo":"x"})",
         DecodedEnvelope{{}, {}, {}, paymentReceiptContent(kReceipt)}},
        // A payment object that does not read: the kind without a record, a card that says so.
        {R"({"v":1,"type":"payment_request","amount":"1","token":"ETH","chainId":8453})",
         DecodedEnvelope{{}, {}, {}, MessageContent(paymentRequestKind(), nullptr)}},
        {R"({"v":1,"type":"payment_receipt","txHash":"0xtx","amount":"1","token":"USDC","chainId":8453})",
         DecodedEnvelope{{}, {}, {}, MessageContent(paymentReceiptKind(), nullptr)}},
        // "type" names the kind before "t": a request that also says it is text is a request.
        {R"({"t":"text","body":"x","v":1,"type":"payment_request","address":")" VELTO_PAY_TO
         R"(","amount":"0.5","token":"ETH",)"
         R"("chainId":8453})",
         DecodedEnvelope{{}, {}, {}, paymentRequestContent(kRequest)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plaintext);
        EXPECT_EQ(kinds.decode(QByteArray(c.plaintext)), c.expected);
    }

    // What the chat list, the sent record and assistive technology make of them.
    const ChatMessage request = cardMessage(1, paymentRequestContent(kRequest));
    const ChatMessage receipt = cardMessage(2, paymentReceiptContent(kReceipt));
    EXPECT_EQ(lastMessagePreview(request), QStringLiteral("결제 요청"));
    EXPECT_EQ(lastMessagePreview(receipt), QStringLiteral("결제 영수증"));
    EXPECT_EQ(sentRecordBody(request), QString());
    EXPECT_EQ(spokenMessageText(request), QStringLiteral("결제 요청 0.5 ETH, 네트워크 Base, 받는 주소 " VELTO_PAY_TO));
    EXPECT_EQ(spokenMessageText(receipt),
              QStringLiteral("결제 영수증 1 USDC, 네트워크 Base, 거래(tx) " VELTO_PAID_HASH ", 확인되지 않은 영수증"));
    EXPECT_FALSE(request.isTextMessage());
}

TEST(PaymentCard, DrawnInACardUpTo72PercentOnItsSide)
{
    PaymentReceipt longHash = kReceipt;
    longHash.txHash = QString(64, QLatin1Char('f'));
    const ChatMessage receipt = cardMessage(4, paymentReceiptContent(longHash));
    const ChatMessage mine = cardMessage(5, paymentRequestContent(kRequest), true);
    ChatMessage deleted = mine;
    deleted.seq = 6;
    deleted.isDeleted = true;
    PaymentCardPainter card;
    EXPECT_TRUE(card.handles(receipt));
    EXPECT_TRUE(card.handles(mine));
    EXPECT_FALSE(card.handles(deleted));
    struct Case {
        int window;
        int payment; // the card's widest
    };
    for (const Case c : {Case{1000, 720 - 32}, Case{500, 360 - 32}}) {
        Harness h({receipt, mine, deleted}, c.window);
        h.delegate->setContentPainters({&card});
        const auto pay = h.geometry(1), own = h.geometry(2);
        EXPECT_EQ(pay.kind, BubbleKind::Content);
        EXPECT_EQ(pay.painter, &card);
        EXPECT_LE(pay.bubble.width(), c.payment) << c.window;
        EXPECT_EQ(pay.bubble.left(), 16) << c.window;
        EXPECT_EQ(pay.content, pay.bubble.adjusted(16, 16, -16, -16)) << c.window;
        EXPECT_EQ(own.bubble.right(), c.window - 16 - 1) << c.window; // the user's own at the right
        EXPECT_EQ(h.geometry(3).kind, BubbleKind::Deleted);
        h.paint();
    }
}

// The card names the network and marks every receipt as not checked by this client;
// a body whose values are not well-formed (an amount, token, address or hash of
// 500,000 characters) is kept as nothing and drawn as a card that cannot be read, in
// the time of any other card.
TEST(PaymentCard, ShowsTheChainMarksReceiptsUncheckedAndSaysWhatCannotBeRead)
{
    const MessageKinds kinds = walletKinds();
    PaymentReceipt elsewhere = kReceipt;
    elsewhere.chainId = 10;
    const ChatMessage request = cardMessage(1, paymentRequestContent(kRequest));
    const ChatMessage receipt = cardMessage(2, paymentReceiptContent(elsewhere));
    EXPECT_EQ(PaymentCardPainter::shownTexts(request),
              (QStringList{"결제 요청", "0.5 ETH", "네트워크: Base", "받는 주소", VELTO_PAY_TO,
                           "코인 송금은 공개 원장에 남고 되돌릴 수 없어요."}));
    EXPECT_EQ(PaymentCardPainter::shownTexts(receipt),
              (QStringList{"결제 영수증", "1 USDC", "네트워크: 체인 ID 10", "거래(tx)", VELTO_PAID_HASH,
                           "확인되지 않은 영수증 — 이 앱은 거래를 조회하지 않았어요. 직접 확인하세요.",
                           "코인 송금은 공개 원장에 남고 되돌릴 수 없어요."}));

    const std::string huge(500'000, '1');
    QList<ChatMessage> unreadable;
    for (const auto &[key, value] : {std::pair<const char *, std::string>{"amount", huge},
                                     {"token", huge},
                                     {"address", "0x" + huge},
                                     {"txHash", "0x" + huge}}) {
        const bool receiptKey = std::string(key) == "txHash";
        Json body = receiptKey ? kReceipt.toJson() : kRequest.toJson();
        body[key] = value;
        const ChatMessage m = cardMessage(3, messageFromDecoded(kinds.decode(dumpJson(body))).content);
        EXPECT_TRUE(isUnreadablePayment(m)) << key;
        EXPECT_FALSE(paymentRequestOf(m) || paymentReceiptOf(m)) << key;
        EXPECT_EQ(PaymentCardPainter::shownTexts(m),
                  (QStringList{receiptKey ? "결제 영수증" : "결제 요청",
                               "이 결제 카드는 읽을 수 없어요. 금액이나 주소가 올바르지 않아 보여 주지 않아요."}))
            << key;
        EXPECT_EQ(spokenMessageText(m), receiptKey ? "결제 영수증, 읽을 수 없어요" : "결제 요청, 읽을 수 없어요");
        unreadable << m;
    }
    PaymentCardPainter card;
    QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    QElapsedTimer clock;
    clock.start();
    for (const ChatMessage &m : unreadable) {
        ASSERT_TRUE(card.handles(m));
        const QSize size = card.measure(m, 360);
        EXPECT_LE(size.width(), 360);
        card.paint(p, QRect(QPoint(0, 0), size), m, false);
    }
    // Laying out half a million characters took up to 1.7 s a repaint.
    EXPECT_LT(clock.elapsed(), 300);
}

TEST(PaymentRequestSheet, AmountTakesDigitsAndPointsAndSubmitChecksTheNumber)
{
    const struct {
        const char *typed;
        const char *shown;
        bool accepted;
    } cases[] = {
        {"1a2b.5", "12.5", true},
        {"0", "0", true},
        {"1.2.3", "1.2.3", false},
        {".", ".", false},
        {"abc", "", false},
        {" 7", "7", true},
        // What the peer's card could not read: more fraction digits than USDC has.
        {"1.1234567", "1.1234567", false},
    };
    for (const auto &c : cases) {
        PaymentRequestSheet sheet(QStringLiteral("0xabc"));
        QTest::keyClicks(sheet.amountField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(sheet.amountField()->text(), QString::fromUtf8(c.shown)) << c.typed;
        const std::optional<PaymentRequest> request = sheet.submit();
        EXPECT_EQ(request.has_value(), c.accepted) << c.typed;
        EXPECT_EQ(sheet.errorLabel()->isVisibleTo(&sheet), !c.accepted) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("금액을 확인해 주세요"));
        }
    }

    // The suffix follows the token; an empty memo is left out.
    PaymentRequestSheet sheet(QStringLiteral("0xabc"));
    EXPECT_EQ(sheet.suffix(), QStringLiteral("USDC"));
    QTest::mouseClick(sheet.tokenButton(QStringLiteral("ETH")), Qt::LeftButton);
    EXPECT_EQ(sheet.suffix(), QStringLiteral("ETH"));
    QTest::keyClicks(sheet.amountField(), QStringLiteral("0.5"));
    QTest::keyClicks(sheet.memoField(), QStringLiteral("   "));
    std::optional<PaymentRequest> sent;
    QObject::connect(&sheet, &PaymentRequestSheet::submitted, [&sent](const PaymentRequest &r) { sent = r; });
    QTest::mouseClick(sheet.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(sent);
    EXPECT_EQ(*sent, (PaymentRequest{QStringLiteral("0xabc"), QStringLiteral("0.5"), QStringLiteral("ETH"), 8453,
                                     std::nullopt}));
}

namespace {

class PaymentScreenTest : public ScreenPairTest {
protected:
    void SetUp() override
    {
        ScreenPairTest::SetUp();
        openBoth([](AppContainer &c) { registerWalletMessageKinds(c); });
    }
};

} // namespace

// The attach sheet lists the wallet's entry after the photo entries; without a wallet
// the request stops at the error strip, with one the form's request reaches the peer
// as a card.
TEST_F(PaymentScreenTest, TheAttachSheetsRequestNeedsAWalletAndSendsTheForm)
{
    // No wallet in the space: the error strip and no sheet.
    bool sheetShown = false;
    runTask(startPaymentRequest(*a, [&sheetShown](QString) -> QCoro::Task<std::optional<PaymentRequest>> {
        sheetShown = true;
        co_return std::nullopt;
    }));
    EXPECT_FALSE(sheetShown);
    EXPECT_EQ(a->error(), QStringLiteral("지갑이 없어요 — 먼저 지갑을 만들어 주세요."));

    // The attach sheet's three entries. Without a wallet the payment request is shown
    // but not offered: disabled, saying the space has no wallet, and a click or Enter
    // on it neither closes the sheet nor ends in the error strip.
    QStringList labels;
    for (const ComposerAction &action : screen->attachActions())
        labels << action.label;
    EXPECT_EQ(labels, (QStringList{"사진·GIF", "1회보기 사진", "결제 요청"}));
    const QString needsWallet = QStringLiteral("지갑이 없어요. 지갑을 만들면 결제를 요청할 수 있어요.");
    screen->attachButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("결제 요청")) != nullptr; }, 2000));
    EXPECT_TRUE(sheetButton(screen, QStringLiteral("사진·GIF"))->isEnabled());
    EXPECT_TRUE(sheetButton(screen, QStringLiteral("1회보기 사진"))->isEnabled());
    QPushButton *payment = sheetButton(screen, QStringLiteral("결제 요청"));
    EXPECT_FALSE(payment->isEnabled());
    EXPECT_EQ(payment->accessibleDescription(), needsWallet);
    auto *why = VeltoBottomSheet::current(screen)->findChild<QLabel *>(QStringLiteral("attachPaymentUnavailable"));
    ASSERT_TRUE(why);
    EXPECT_EQ(why->text(), needsWallet);
    EXPECT_TRUE(why->isVisibleTo(VeltoBottomSheet::current(screen)));
    QTest::mouseClick(payment, Qt::LeftButton);
    QTest::keyClick(payment, Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(VeltoBottomSheet::current(screen));
    EXPECT_FALSE(screen->controller().error());
    // The way to a wallet under the reason: it closes the sheet and opens "/wallet".
    auto *toWallet = VeltoBottomSheet::current(screen)->findChild<QPushButton *>(QStringLiteral("attachPaymentRemedy"));
    ASSERT_TRUE(toWallet);
    EXPECT_TRUE(toWallet->isEnabled());
    EXPECT_EQ(toWallet->text(), QStringLiteral("코인 지갑 열기"));
    EXPECT_EQ(toWallet->accessibleDescription(), needsWallet);
    EXPECT_TRUE(toWallet->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(toWallet, Qt::Key_Return);
    ASSERT_TRUE(runUntil([&] { return !VeltoBottomSheet::current(screen); }, 2000));
    ASSERT_TRUE(runUntil([&] { return nav.currentLocation() == QStringLiteral("/wallet"); }, 2000))
        << nav.currentLocation().toStdString();
    EXPECT_FALSE(screen->controller().error());

    // With Bob's wallet: the form opens with his address and its request reaches Alice.
    const auto made = runTask(walletServiceProvider(*bob.container)->createWallet(QStringLiteral("life")));
    const QString address = std::get<WalletOk<QString>>(made).value;
    screen->attachButton()->click();
    ASSERT_TRUE(runUntil([&] { return sheetButton(screen, QStringLiteral("결제 요청")) != nullptr; }, 2000));
    EXPECT_TRUE(sheetButton(screen, QStringLiteral("결제 요청"))->isEnabled());
    EXPECT_FALSE(VeltoBottomSheet::current(screen)->findChild<QLabel *>(QStringLiteral("attachPaymentUnavailable")));
    sheetButton(screen, QStringLiteral("결제 요청"))->click();
    PaymentRequestSheet *form = nullptr;
    ASSERT_TRUE(runUntil(
        [&] {
            VeltoBottomSheet *sheet = VeltoBottomSheet::current(screen);
            form = sheet ? sheet->findChild<PaymentRequestSheet *>() : nullptr;
            return form != nullptr;
        },
        5000));
    QTest::keyClicks(form->amountField(), QStringLiteral("0.5"));
    QTest::mouseClick(form->tokenButton(QStringLiteral("ETH")), Qt::LeftButton);
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil(
        [&] {
            runTask(a->loadMessages());
            return !a->messages().isEmpty() && paymentRequestOf(a->messages().last());
        },
        15000));
    EXPECT_EQ(*paymentRequestOf(a->messages().last()),
              (PaymentRequest{address, QStringLiteral("0.5"), QStringLiteral("ETH"), 8453, std::nullopt}));
    EXPECT_EQ(PaymentCardPainter::shownTexts(a->messages().last()).at(2), QStringLiteral("네트워크: Base"));
    // Bob's own card, drawn by the wallet's painter. Alice can read the request before
    // Bob's screen hears that its send went through.
    ASSERT_TRUE(runUntil([&] { return lastOnBobsScreen() && paymentRequestOf(*lastOnBobsScreen()); }, 5000));
    auto *delegate = qobject_cast<ConversationDelegate *>(screen->list()->itemDelegate());
    QStyleOptionViewItem option;
    const QModelIndex last = screen->rowsModel()->index(screen->rowsModel()->rowCount() - 1);
    option.rect = screen->list()->visualRect(last);
    option.widget = screen->list();
    EXPECT_TRUE(qobject_cast<PaymentCardPainter *>(delegate->geometry(option, last).painter));
}
