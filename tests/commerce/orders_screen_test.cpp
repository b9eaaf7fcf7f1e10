// The orders screen offscreen, between a buyer and a seller of the fake service.
#include "commerce/commerce_api_service.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/orders_screen.h"
#include "commerce/ui/segment_control.h"
#include "commerce/ui/trade_detail_sheet.h"
#include "commerce/ui/trade_list.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "market_harness.h"
#include "model_check.h"

#include <QAccessible>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>

using namespace velto;
using namespace velto::test;
namespace mt = market_text;

namespace {

class OrdersScreenTest : public MarketHarness {
protected:
    // An order from the buyer to the seller.
    QString order(Json items, const QString &status = QStringLiteral("paid"))
    {
        return service.state<FakeCommerce>()
            .addOrder(buyerLogin.accountId, sellerLogin.accountId, std::move(items), status)
            .id;
    }
    OrdersScreen *openOrders(AppContainer &c)
    {
        auto *screen = openRoute<OrdersScreen>(c, nav, QStringLiteral("/orders"));
        checkModel(screen->purchases()->model());
        checkModel(screen->sales()->model());
        return screen;
    }
    static bool settled(OrdersScreen *s)
    {
        return s->purchases()->view() != MarketListBody::View::Loading &&
               s->sales()->view() != MarketListBody::View::Loading;
    }
    // The row of `id` in the purchases.
    static int rowOf(OrdersScreen *s, const QString &id)
    {
        const QList<TradeRow> &rows = s->purchases()->model()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).id == id)
                return i;
        return -1;
    }
    // Opens the order's sheet, asks to confirm, and answers the dialog.
    TradeDetailSheet *askToConfirm(OrdersScreen *s, const QString &id)
    {
        TradeDetailSheet *sheet = s->openDetail(s->purchases(), rowOf(s, id));
        EXPECT_NE(sheet, nullptr);
        if (!sheet || !sheet->receiptButton())
            return sheet;
        sheet->receiptButton()->click();
        EXPECT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
        return sheet;
    }
    void clearToast()
    {
        if (VeltoToast *toast = VeltoToast::current(&window))
            toast->dismiss();
        ASSERT_TRUE(runUntil([&] { return toastText().isEmpty(); }));
    }
    int confirms() const { return requestCount("POST", QStringLiteral("/v1/commerce/orders/:id/confirm")); }

    NavigatorModel nav;
};

} // namespace

TEST_F(OrdersScreenTest, BothTabsLoadAtOnceAndKeepTheirStateWhileHidden)
{
    const QString three = order(
        Json::array({fakeOrderLine(QStringLiteral("머그컵"), 2, 4500), fakeOrderLine(QStringLiteral("접시"), 1, 12000),
                     fakeOrderLine(QStringLiteral("숟가락"), 3, 1000)}),
        QStringLiteral("in_transit"));
    order(Json::array(), QStringLiteral("pending"));
    service.failNext("GET", QStringLiteral("/v1/commerce/sales"), 500);
    auto *screen = openOrders(*buyer);
    EXPECT_EQ(screen->purchases()->view(), MarketListBody::View::Loading);
    ASSERT_TRUE(runUntil([&] { return settled(screen); }));
    EXPECT_EQ(screen->purchases()->view(), MarketListBody::View::List);
    EXPECT_EQ(screen->sales()->view(), MarketListBody::View::Failed); // loaded though hidden

    // Rows: the newest first; summaries and totals as the card paints them.
    const TradeListModel *rows = screen->purchases()->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0).data(TradeListModel::SummaryRole), mt::kNoItems);
    EXPECT_EQ(rows->index(0).data(TradeListModel::TotalRole), mt::kFree);
    EXPECT_EQ(rows->index(0).data(TradeListModel::StatusLabelRole), mt::kPending);
    EXPECT_EQ(rows->index(1).data(TradeListModel::SummaryRole), QStringLiteral("머그컵 외 2건"));
    EXPECT_EQ(rows->index(1).data(TradeListModel::TotalRole), QStringLiteral("₩24,000"));
    EXPECT_EQ(rows->rows().at(1).id, three);
    picture("orders_list.png");

    // Switching tabs loads nothing; the hidden tab keeps its failure until asked again.
    const int ordersBefore = requestCount("GET", QStringLiteral("/v1/commerce/orders"));
    const int salesBefore = requestCount("GET", QStringLiteral("/v1/commerce/sales"));
    screen->segments()->segment(1)->click();
    EXPECT_EQ(screen->selectedTab(), 1);
    EXPECT_TRUE(screen->sales()->isVisible());
    EXPECT_FALSE(screen->purchases()->isVisible());
    screen->segments()->segment(0)->click();
    screen->segments()->segment(1)->click();
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/commerce/orders")), ordersBefore);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/commerce/sales")), salesBefore);
    EXPECT_EQ(screen->purchases()->model()->rowCount(), 2);
    screen->sales()->retryButton()->click();
    ASSERT_TRUE(runUntil([&] { return screen->sales()->view() == MarketListBody::View::Empty; }));
    EXPECT_EQ(screen->sales()->emptyState()->titleLabel()->text(), mt::kNoSalesTitle);
    EXPECT_EQ(screen->sales()->emptyState()->subtitleLabel()->text(), mt::kNoSalesNote);

    // The seller's sales of the same trades.
    NavigatorModel sellerNav;
    auto *sales = openRoute<OrdersScreen>(*seller, sellerNav, QStringLiteral("/orders"));
    ASSERT_TRUE(runUntil([&] { return settled(sales); }));
    EXPECT_EQ(sales->purchases()->view(), MarketListBody::View::Empty);
    EXPECT_EQ(sales->purchases()->emptyState()->titleLabel()->text(), mt::kNoOrdersTitle);
    EXPECT_EQ(sales->sales()->model()->rowCount(), 2);
}

TEST_F(OrdersScreenTest, SegmentsSpeakTheirStateMoveByArrowsAndFollowMotion)
{
    auto *screen = openOrders(*buyer);
    SegmentControl *segments = screen->segments();
    EXPECT_EQ(segments->segment(0)->accessibleName(), mt::kBuying + mt::kTabSuffix);
    EXPECT_EQ(segments->segment(1)->accessibleName(), mt::kSelling + mt::kTabSuffix);
    EXPECT_GE(segments->segment(0)->height(), SegmentControl::kSegmentHeight);
    const auto checked = [&](int i) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(segments->segment(i));
        return a && a->state().checked;
    };
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    segments->segment(0)->setFocus();
    QTest::keyClick(segments->segment(0), Qt::Key_Right);
    EXPECT_EQ(screen->selectedTab(), 1);
    EXPECT_TRUE(checked(1));
    EXPECT_EQ(window.focusWidget(), segments->segment(1));
    QTest::keyClick(segments->segment(1), Qt::Key_Right); // the last stays
    EXPECT_EQ(screen->selectedTab(), 1);
    EXPECT_DOUBLE_EQ(segments->highlightPosition(), 1); // motion off: at once

    setAnimationsDisabled(false);
    QTest::keyClick(segments->segment(1), Qt::Key_Left);
    EXPECT_EQ(screen->selectedTab(), 0);
    EXPECT_TRUE(segments->isSliding());
    ASSERT_TRUE(runUntil([&] { return !segments->isSliding(); }, 1000));
    EXPECT_DOUBLE_EQ(segments->highlightPosition(), 0);
}

TEST_F(OrdersScreenTest, SheetsOfferTheReceiptOnlyWhileAnOrderAwaitsIt)
{
    const struct {
        const char *status;
        bool receipt;
    } cases[] = {{"pending", false},   {"paid", true},      {"in_transit", true}, {"delivered", true},
                 {"confirmed", false}, {"disputed", false}, {"canceled", false},  {"refunded", false}};
    for (const auto &c : cases)
        order(Json::array({fakeOrderLine(QString::fromLatin1(c.status), 1, 1000)}), QString::fromLatin1(c.status));
    FakeOrder *shipped = service.state<FakeCommerce>().order(QStringLiteral("ord-3"));
    shipped->trackingNumber = QStringLiteral("TRK-9");
    auto *screen = openOrders(*buyer);
    ASSERT_TRUE(runUntil([&] { return settled(screen); }));
    for (const auto &c : cases) {
        const QString id = QStringLiteral("ord-%1").arg(&c - cases + 1);
        TradeDetailSheet *sheet = screen->openDetail(screen->purchases(), rowOf(screen, id));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), mt::kOrderDetail);
        EXPECT_EQ(sheet->receiptButton() != nullptr, c.receipt) << c.status;
        EXPECT_EQ(sheet->meta().first(), qMakePair(mt::kOrderNumber, id));
        if (c.receipt) {
            EXPECT_EQ(sheet->receiptButton()->accessibleName(), mt::kConfirmReceiptSpoken);
        }
        if (id == QLatin1String("ord-3")) {
            EXPECT_EQ(sheet->meta().at(1), qMakePair(mt::kTracking, QStringLiteral("TRK-9")));
            EXPECT_EQ(sheet->meta().at(2).first, mt::kPaidOn);
            VeltoBottomSheet *panel = VeltoBottomSheet::current(&window);
            EXPECT_DOUBLE_EQ(panel->extent(), 0.55);
            EXPECT_DOUBLE_EQ(panel->minExtent(), 0.4);
            EXPECT_DOUBLE_EQ(panel->maxExtent(), 0.9);
            picture("orders_sheet.png");
        }
        // Escape closes the sheet and gives the list its focus back.
        QTest::keyClick(VeltoBottomSheet::current(&window), Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
    }

    // A sale's sheet never has the button.
    NavigatorModel sellerNav;
    auto *sales = openRoute<OrdersScreen>(*seller, sellerNav, QStringLiteral("/orders"));
    ASSERT_TRUE(runUntil([&] { return settled(sales); }));
    TradeDetailSheet *sale = sales->openDetail(sales->sales(), 0);
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(sale->title(), mt::kSaleDetail);
    EXPECT_EQ(sale->receiptButton(), nullptr);
    ASSERT_EQ(sale->meta().size(), 2);
    EXPECT_EQ(sale->meta().at(1).first, mt::kTradedOn);
}

TEST_F(OrdersScreenTest, ConfirmationOutcomes)
{
    FakeCommerce &fake = service.state<FakeCommerce>();
    const QString a = order(Json::array({fakeOrderLine(QStringLiteral("a"), 1, 1000)}));
    const QString b = order(Json::array({fakeOrderLine(QStringLiteral("b"), 1, 1000)}), QStringLiteral("delivered"));
    const QString c = order(Json::array({fakeOrderLine(QStringLiteral("c"), 1, 1000)}));
    const QString d = order(Json::array({fakeOrderLine(QStringLiteral("d"), 1, 1000)}));
    auto *screen = openOrders(*buyer);
    ASSERT_TRUE(runUntil([&] { return settled(screen); }));

    // Cancel and Escape both send nothing.
    askToConfirm(screen, a);
    VeltoAlertDialog::current(&window)->cancelButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) == nullptr; }));
    TradeDetailSheet *sheet = screen->detailSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->receiptButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    EXPECT_EQ(VeltoAlertDialog::current(&window)->titleLabel()->text(), mt::kConfirmTitle);
    QTest::keyClick(VeltoAlertDialog::current(&window), Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(confirms(), 0);
    VeltoBottomSheet::current(&window)->dismiss();
    ASSERT_TRUE(runUntil([&] { return screen->detailSheet() == nullptr; }));

    // A refusal: the sheet stays, the list is not read again.
    askToConfirm(screen, a);
    service.failNext("POST", QStringLiteral("/v1/commerce/orders/:id/confirm"), 403, R"({"detail":"forbidden"})");
    const int reads = requestCount("GET", QStringLiteral("/v1/commerce/orders"));
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmFailed; }));
    EXPECT_NE(screen->detailSheet(), nullptr);
    EXPECT_EQ(requestCount("GET", QStringLiteral("/v1/commerce/orders")), reads);
    // A conflict is read against the order: cancelled meanwhile (the sheet still shows
    // it paid), the confirmation did not happen.
    clearToast();
    fake.order(a)->status = QStringLiteral("canceled");
    screen->detailSheet()->receiptButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(&window) != nullptr; }));
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmFailed; }));
    EXPECT_NE(screen->detailSheet(), nullptr);
    VeltoBottomSheet::current(&window)->dismiss();
    ASSERT_TRUE(runUntil([&] { return screen->detailSheet() == nullptr; }));

    clearToast();
    // A 2xx without a body is a success: the sheet closes, the list reads the confirmation.
    fake.emptyConfirmAnswers = 1;
    askToConfirm(screen, b);
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmed; }));
    ASSERT_TRUE(runUntil([&] { return screen->detailSheet() == nullptr; }));
    ASSERT_TRUE(runUntil(
        [&] { return screen->purchases()->model()->rows().at(rowOf(screen, b)).status == OrderStatus::Confirmed; }));

    clearToast();
    // Applied, then the connection dropped (and the transport's resend refused as a
    // conflict): the fresh list tells it went through.
    fake.dropAfterConfirming = 1;
    askToConfirm(screen, c);
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmed; }));
    EXPECT_EQ(fake.order(c)->status, QStringLiteral("confirmed"));
    ASSERT_TRUE(runUntil([&] { return screen->detailSheet() == nullptr; }));

    clearToast();
    // Dropped before the service applied it (the transport's resend too): the fresh
    // list tells it did not.
    service.dropNext("POST", QStringLiteral("/v1/commerce/orders/:id/confirm"), 2);
    askToConfirm(screen, d);
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmFailed; }));
    EXPECT_EQ(fake.order(d)->status, QStringLiteral("paid"));
    EXPECT_NE(screen->detailSheet(), nullptr);
}

TEST_F(OrdersScreenTest, ATradeEventReloadsBothTabsKeepingScrollWithOneNoticeEach)
{
    for (int i = 0; i < 30; ++i)
        order(Json::array({fakeOrderLine(QStringLiteral("물건 %1").arg(i), 1, 1000 + i)}));
    listen(*buyer);
    auto *screen = openOrders(*buyer);
    ASSERT_TRUE(runUntil([&] { return settled(screen); }));
    screen->segments()->segment(1)->click(); // the sales tab shows
    screen->segments()->segment(0)->click();
    QListView *list = screen->purchases()->list();
    list->verticalScrollBar()->setValue(600);
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    screen->segments()->segment(1)->click();

    const int orders = requestCount("GET", QStringLiteral("/v1/commerce/orders"));
    const int sales = requestCount("GET", QStringLiteral("/v1/commerce/sales"));
    ToastCounter notices(&window);
    shipOrder(service, QStringLiteral("ord-5"));
    ASSERT_TRUE(runUntil([&] {
        return requestCount("GET", QStringLiteral("/v1/commerce/orders")) == orders + 1 &&
               requestCount("GET", QStringLiteral("/v1/commerce/sales")) == sales + 1;
    }));
    ASSERT_TRUE(runUntil([&] {
        return screen->purchases()->model()->rows().at(rowOf(screen, QStringLiteral("ord-5"))).status ==
               OrderStatus::InTransit;
    }));
    EXPECT_EQ(toastText(), mt::kTradeUpdated);
    EXPECT_EQ(VeltoToast::current(&window)->duration(), std::chrono::milliseconds(2000));
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    setOrderStatus(service, QStringLiteral("ord-5"), QStringLiteral("delivered"));
    ASSERT_TRUE(runUntil([&] { return notices.count == 2; }));
    QTest::qWait(100);
    EXPECT_EQ(notices.count, 2);
}

TEST_F(OrdersScreenTest, AConfirmationThatTimesOutIsToldFromTheOrderReadAgain)
{
    // The buyer's client waits 300 ms for an answer.
    auto slot = std::make_shared<SpaceScoped<CommerceApiService>>();
    slot->space = VeltoSpace::Life;
    slot->spaces = spaceSessionServiceProvider(*buyer);
    slot->session = spaceSessionServiceProvider(*buyer)->lifeSession();
    RestOptions options = standardRestOptions(service.apiBase());
    options.receiveTimeoutMs = 300;
    slot->service = std::make_shared<CommerceApiService>(AuthSessionFacade(slot->session), options);
    buyer->override(commerceApiServiceProviderKey, slot);

    const QString id = order(Json::array({fakeOrderLine(QStringLiteral("a"), 1, 1000)}));
    auto *screen = openOrders(*buyer);
    ASSERT_TRUE(runUntil([&] { return settled(screen); }));
    // The service applies it at once and answers after the client gave up.
    service.delayNext("POST", QStringLiteral("/v1/commerce/orders/:id/confirm"), 1500);
    askToConfirm(screen, id);
    VeltoAlertDialog::current(&window)->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastText() == mt::kConfirmed; }));
    EXPECT_EQ(confirms(), 1);
    EXPECT_EQ(screen->purchases()->model()->rows().first().status, OrderStatus::Confirmed);
    EXPECT_EQ(screen->detailSheet(), nullptr);
}
