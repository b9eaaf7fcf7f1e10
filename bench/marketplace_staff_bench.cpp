// The marketplace and the staff console against their aims, offscreen:
//   5,000 orders of three lines read from the service's answer:                 < 30 ms
//   the orders screen's first frame over 5,000 orders (built, laid out, painted): < 100 ms
//   one viewport of the purchases painted, scrolled anywhere:                     < 8 ms
//   a trade event: both tabs read again and repainted, scroll kept, timed from
//   the event to the repaint with the two answers ready to send (their loopback
//   transfer of 2 × 2.9 MB included)                                             < 100 ms
//   a moderation queue of 2,000 reports read from its answer and its first
//   frame painted:                                                              < 100 ms
#include "sealed_account_bench.h"

#include "admin/mod_queue.h"
#include "admin/ui/mod_queue_list.h"
#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/ui/orders_screen.h"
#include "commerce/ui/trade_list.h"
#include "router/navigator_model.h"
#include "ui/theme/motion_settings.h"

#include "fake_commerce.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

using namespace velto;

namespace {

Json threeLines(int i)
{
    return Json::array({test::fakeOrderLine(QStringLiteral("원목 의자 %1").arg(i), 1, 45000 + i),
                        test::fakeOrderLine(QStringLiteral("방석"), 2, 8000),
                        test::fakeOrderLine(QStringLiteral("쿠션 커버"), 3, 5500)});
}

QByteArray fiveThousandOrders()
{
    Json orders = Json::array();
    for (int i = 0; i < 5000; ++i) {
        test::FakeOrder o;
        o.id = QStringLiteral("ord-%1").arg(i);
        o.buyer = QStringLiteral("acc-buyer");
        o.items = threeLines(i);
        o.createdAt = QStringLiteral("2025-03-07T01:00:00.123456Z");
        o.paidAt = o.createdAt;
        orders.push_back(o.orderJson());
    }
    return dumpJson(orders);
}

void BM_DecodeFiveThousandOrders(benchmark::State &state)
{
    const QByteArray body = fiveThousandOrders();
    for (auto _ : state) {
        const QList<Order> orders = Order::listFromBody(body);
        if (orders.size() != 5000 || orders.last().items.size() != 3)
            state.SkipWithError("orders not read");
        benchmark::DoNotOptimize(orders);
    }
    state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeFiveThousandOrders)->Unit(benchmark::kMillisecond);

// An account that bought 5,000 orders of three lines and sold as many.
struct Trader : bench::BenchAccount {
    QString accountId;
    explicit Trader() : BenchAccount(std::make_shared<InMemoryCredentialStore>())
    {
        if (!ready)
            return;
        accountId = spaceSessionServiceProvider(*container)->lifeSession()->accountId;
        test::FakeCommerce &fake = service.state<test::FakeCommerce>();
        for (int i = 0; i < 5000; ++i) {
            fake.addOrder(accountId, QStringLiteral("acc-seller"), threeLines(i));
            fake.addOrder(QStringLiteral("acc-buyer"), accountId, threeLines(i));
        }
        // Both lists fetched once, as the screen finds them when it opens.
        bench::await(myOrdersProvider(*container).future());
        bench::await(mySalesProvider(*container).future());
        // Held here too, so that a screen going does not take the lists with it.
        orders = container->peek(myOrdersProviderKey);
        sales = container->peek(mySalesProviderKey);
    }
    std::shared_ptr<AsyncProvider<QList<Order>>> orders;
    std::shared_ptr<AsyncProvider<QList<Sale>>> sales;
};

Trader &trader()
{
    static Trader t;
    return t;
}

void paintViewport(QListView *list, QImage &frame)
{
    QPainter p(&frame);
    list->viewport()->render(&p);
}

void BM_OrdersFirstFrame(benchmark::State &state)
{
    Trader &t = trader();
    if (!t.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    NavigatorModel nav;
    for (auto _ : state) {
        QWidget window;
        window.resize(420, 860);
        auto *screen = new OrdersScreen(*t.container, nav, &window);
        screen->resize(window.size());
        window.show();
        QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&frame);
        window.render(&p);
        p.end();
        if (screen->purchases()->model()->rowCount() != 5000)
            state.SkipWithError("the list was not shown");
        state.PauseTiming();
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OrdersFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OrdersViewportPaint(benchmark::State &state)
{
    Trader &t = trader();
    if (!t.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    NavigatorModel nav;
    QWidget window;
    window.resize(420, 860);
    auto *screen = new OrdersScreen(*t.container, nav, &window);
    screen->resize(window.size());
    window.show();
    QListView *list = screen->purchases()->list();
    QImage frame(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar *bar = list->verticalScrollBar();
    int step = 0;
    for (auto _ : state) {
        bar->setValue(int((qint64(bar->maximum()) * (step++ % 97)) / 97));
        paintViewport(list, frame);
    }
}
BENCHMARK(BM_OrdersViewportPaint)->Unit(benchmark::kMillisecond);

void BM_TradeEventReloadsBothTabs(benchmark::State &state)
{
    Trader &t = trader();
    if (!t.ready) {
        state.SkipWithError("the fake service did not start");
        return;
    }
    NavigatorModel nav;
    QWidget window;
    window.resize(420, 860);
    auto *screen = new OrdersScreen(*t.container, nav, &window);
    screen->resize(window.size());
    window.show();
    QListView *purchases = screen->purchases()->list();
    QListView *sales = screen->sales()->list();
    purchases->verticalScrollBar()->setValue(40000);
    const int kept = purchases->verticalScrollBar()->value();
    QImage frame(purchases->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // The service's answers, written out once: what is timed starts when they are sent.
    Json ordersAnswer = Json::array();
    Json salesAnswer = Json::array();
    const QList<test::FakeOrder> &all = t.service.state<test::FakeCommerce>().orders;
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->buyer == t.accountId)
            ordersAnswer.push_back(it->orderJson());
        else
            salesAnswer.push_back(it->saleJson());
    }
    const QByteArray ordersBody = dumpJson(ordersAnswer);
    const QByteArray salesBody = dumpJson(salesAnswer);
    for (auto _ : state) {
        state.PauseTiming();
        t.service.failNext("GET", QStringLiteral("/v1/commerce/orders"), 200, ordersBody);
        t.service.failNext("GET", QStringLiteral("/v1/commerce/sales"), 200, salesBody);
        state.ResumeTiming();
        emit commerceEventsProvider(*t.container)->tradeStatusStream(TradeStatusUpdateEvent{});
        bench::awaitVoid(myOrdersProvider(*t.container).settled());
        bench::awaitVoid(mySalesProvider(*t.container).settled());
        QCoreApplication::processEvents();
        paintViewport(purchases, frame);
        paintViewport(sales, frame);
        if (purchases->verticalScrollBar()->value() != kept)
            state.SkipWithError("the scroll was lost");
    }
}
BENCHMARK(BM_TradeEventReloadsBothTabs)->Unit(benchmark::kMillisecond)->UseRealTime();

QByteArray modQueueAnswer(int count)
{
    Json rows = Json::array();
    for (int i = 0; i < count; ++i) {
        Json row = Json::object();
        row["report_id"] = "report-" + std::to_string(i);
        row["reason"] = i % 3 == 0 ? "harassment" : "spam";
        row["reported_account_id"] = "account-" + std::to_string(100000 + i);
        row["status"] = "pending";
        row["has_evidence"] = i % 2 == 0;
        rows.push_back(std::move(row));
    }
    return dumpJson(rows);
}

void BM_ModQueueDecodeAndFirstFrame(benchmark::State &state)
{
    const QByteArray body = modQueueAnswer(int(state.range(0)));
    QWidget window;
    window.resize(1280, 800);
    auto *list = new QListView(&window);
    list->setGeometry(window.rect());
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    auto *model = new ModQueueModel(list);
    list->setItemDelegate(new ModQueueCardDelegate(list));
    list->setModel(model);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model->setRows(readModQueueRows(ModQueueKind::matchReport, body));
        QPainter p(&frame);
        list->viewport()->render(&p);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        model->setRows({});
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_ModQueueDecodeAndFirstFrame)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks<QApplication>(argc, argv, [] {
        setAnimationsDisabled(true);
        return bench::loadBuiltNativeLibrary();
    });
}
