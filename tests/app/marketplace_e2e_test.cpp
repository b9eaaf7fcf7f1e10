// Two accounts trade through the fake service, each with the application's own
// screen registry, navigator and websocket: buyer A and seller B see the order,
// follow it live as it ships, A confirms its arrival and B's sale closes; a gift to
// A shows up in A's gift box as it arrives.
#include "app/composition_root.h"
#include "commerce/commerce_events.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/gift_box_screen.h"
#include "commerce/ui/orders_screen.h"
#include "commerce/ui/segment_control.h"
#include "commerce/ui/store_screen.h"
#include "commerce/ui/trade_detail_sheet.h"
#include "commerce/ui/trade_list.h"
#include "core/core_providers.h"
#include "foundation/ws_client.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/theme/motion_settings.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_toast.h"
#include "fake_commerce.h"
#include "fake_service.h"
#include "run_task.h"
#include "test_accounts.h"
#include "test_container.h"
#include "../crypto/native_lib_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;
namespace mt = market_text;

namespace {

class MarketplaceE2eTest : public ::testing::Test {
protected:
    struct Side {
        std::unique_ptr<AppContainer> container;
        AuthSession login;
        NavigatorModel nav;
        std::unique_ptr<QWidget> window;
        QPointer<QWidget> screen;
    };

    void SetUp() override
    {
        ensureCoreLibInstance();
        setAnimationsDisabled(true);
        ASSERT_TRUE(service.start());
        registerAllScreens(registry);
        for (Side *s : {&buyer, &seller}) {
            s->container = makeTestContainer(service);
            s->login = registerNewAccount(*s->container);
            commerceEventsProvider(*s->container);
            const std::shared_ptr<WsClient> ws = wsClientProvider(*s->container);
            ASSERT_TRUE(runUntil([&] { return ws->isConnected(); }, 5000));
            s->window = std::make_unique<QWidget>();
            new QVBoxLayout(s->window.get());
            s->window->layout()->setContentsMargins(0, 0, 0, 0);
            s->window->resize(420, 860);
            s->window->show();
            s->nav.start(QStringLiteral("/messages"));
        }
    }
    void TearDown() override
    {
        for (Side *s : {&buyer, &seller})
            s->window.reset();
        QCoreApplication::processEvents();
        setAnimationsDisabled(false);
    }
    // Goes to `location` on the side's navigator and shows its screen, as the shell does.
    template <class S>
    S *go(Side &side, const QString &location)
    {
        side.nav.push(location);
        return show<S>(side);
    }
    // Shows the screen on top of the side's navigator.
    template <class S>
    S *show(Side &side)
    {
        delete side.screen;
        side.screen = registry.create(*side.container, side.nav, side.nav.currentPage()->match);
        side.window->layout()->addWidget(side.screen);
        side.screen->show();
        auto *typed = qobject_cast<S *>(side.screen.data());
        EXPECT_TRUE(typed) << side.nav.currentLocation().toStdString();
        return typed;
    }
    static QString toastOf(Side &side)
    {
        VeltoToast *toast = VeltoToast::current(side.window.get());
        return toast ? toast->text() : QString();
    }
    static OrderStatus firstStatus(TradeTab *tab)
    {
        const QList<TradeRow> &rows = tab->model()->rows();
        return rows.isEmpty() ? OrderStatus::Pending : rows.first().status;
    }
    static void picture(Side &side, const char *name)
    {
        QTest::qWait(120);
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
        EXPECT_TRUE(side.window->grab().save(path)) << path.toStdString();
    }

    FakeService service;
    ScreenRegistry registry;
    Side buyer;
    Side seller;
};

} // namespace

TEST_F(MarketplaceE2eTest, AnOrderShipsIsConfirmedAndAGiftArrives)
{
    const QString id = service.state<FakeCommerce>()
                           .addOrder(buyer.login.accountId, seller.login.accountId,
                                     Json::array({fakeOrderLine(QStringLiteral("원목 의자"), 1, 45000),
                                                  fakeOrderLine(QStringLiteral("방석"), 2, 8000)}))
                           .id;

    // The buyer comes from the store's app bar.
    auto *store = go<StoreScreen>(buyer, QStringLiteral("/store"));
    ASSERT_EQ(store->marketEntries().size(), 2);
    EXPECT_EQ(store->marketEntries().at(0)->accessibleName(), mt::kMyTrades);
    EXPECT_EQ(store->marketEntries().at(1)->accessibleName(), mt::kGiftBox);
    store->marketEntries().at(0)->click();
    ASSERT_EQ(buyer.nav.currentLocation(), QStringLiteral("/orders"));
    auto *mine = show<OrdersScreen>(buyer);
    auto *theirs = go<OrdersScreen>(seller, QStringLiteral("/orders"));
    theirs->segments()->segment(1)->click();
    ASSERT_TRUE(runUntil([&] { return mine->purchases()->model()->rowCount() == 1; }));
    ASSERT_TRUE(runUntil([&] { return theirs->sales()->model()->rowCount() == 1; }));
    EXPECT_EQ(firstStatus(mine->purchases()), OrderStatus::Paid);
    EXPECT_EQ(mine->purchases()->model()->index(0).data(TradeListModel::TotalRole), QStringLiteral("₩61,000"));
    EXPECT_EQ(theirs->sales()->model()->rows().first().id, id);

    // The seller ships: both lists read it again and say so.
    shipOrder(service, id);
    ASSERT_TRUE(runUntil([&] { return firstStatus(mine->purchases()) == OrderStatus::InTransit; }));
    ASSERT_TRUE(runUntil([&] { return firstStatus(theirs->sales()) == OrderStatus::InTransit; }));
    EXPECT_EQ(toastOf(buyer), mt::kTradeUpdated);
    EXPECT_EQ(toastOf(seller), mt::kTradeUpdated);

    // The buyer confirms; the service answers without a body.
    service.state<FakeCommerce>().emptyConfirmAnswers = 1;
    TradeDetailSheet *sheet = mine->openDetail(mine->purchases(), 0);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->receiptButton(), nullptr);
    picture(buyer, "market_e2e_sheet.png");
    sheet->receiptButton()->click();
    ASSERT_TRUE(runUntil([&] { return VeltoAlertDialog::current(buyer.window.get()) != nullptr; }));
    VeltoAlertDialog::current(buyer.window.get())->actionButton()->click();
    ASSERT_TRUE(runUntil([&] { return toastOf(buyer) == mt::kConfirmed; }));
    ASSERT_TRUE(runUntil([&] { return firstStatus(mine->purchases()) == OrderStatus::Confirmed; }));
    // The seller's sale closes.
    ASSERT_TRUE(runUntil([&] { return firstStatus(theirs->sales()) == OrderStatus::Confirmed; }));
    EXPECT_EQ(theirs->sales()->model()->index(0).data(TradeListModel::StatusLabelRole), mt::kConfirmedStatus);

    // A gift reaches the buyer while the gift box is open.
    buyer.nav.pop();
    store = show<StoreScreen>(buyer);
    store->marketEntries().at(1)->click();
    ASSERT_EQ(buyer.nav.currentLocation(), QStringLiteral("/gift-box"));
    auto *box = show<GiftBoxScreen>(buyer);
    ASSERT_TRUE(runUntil([&] { return box->body()->view() == MarketListBody::View::Empty; }));
    giveGift(service, buyer.login.accountId, QStringLiteral("꽃 배달 쿠폰"));
    ASSERT_TRUE(runUntil([&] { return box->body()->model()->rowCount() == 1; }));
    EXPECT_EQ(toastOf(buyer), mt::kGiftArrived);
    picture(buyer, "market_e2e_gift_box.png");
}
