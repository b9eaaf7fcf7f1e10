#include "commerce/ui/orders_screen.h"

#include "commerce/commerce_api_service.h"
#include "commerce/commerce_events.h"
#include "commerce/ui/commerce_texts.h"
#include "commerce/ui/segment_control.h"
#include "commerce/ui/trade_detail_sheet.h"
#include "commerce/ui/trade_list.h"
#include "core/friendly_error.h"
#include "foundation/api_exception.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_toast.h"

#include <QListView>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace mt = market_text;

namespace {

MarketListBody::Look tradeLook(TradeTab::Kind kind)
{
    const bool buying = kind == TradeTab::Kind::Purchases;
    return {.skeletonLeadingBox = false,
            .failed = mt::kLoadFailed,
            .emptyTitle = buying ? mt::kNoOrdersTitle : mt::kNoSalesTitle,
            .emptySubtitle = buying ? mt::kNoOrdersNote : mt::kNoSalesNote,
            .accessibleName = buying ? mt::kBuying : mt::kSelling};
}

template <class T>
MarketListBody::View viewOf(const AsyncValue<QList<T>> &state)
{
    if (state.isLoading())
        return MarketListBody::View::Loading;
    if (state.hasError())
        return MarketListBody::View::Failed;
    return state.value->isEmpty() ? MarketListBody::View::Empty : MarketListBody::View::List;
}

} // namespace

TradeTab::TradeTab(AppContainer &c, Kind kind, QWidget *parent)
    : MarketListBody(tradeLook(kind), parent), m_c(c), m_kind(kind), m_model(new TradeListModel(this))
{
    setListParts(m_model, new TradeCardDelegate(this));
    if (m_kind == Kind::Purchases) {
        connect(&myOrdersProvider(m_c), &ChangeNotifier::changed, this, &TradeTab::render);
        m_ordersWatch = std::make_unique<ProviderWatch<AsyncProvider<QList<Order>>>>(m_c, myOrdersProviderKey);
    } else {
        connect(&mySalesProvider(m_c), &ChangeNotifier::changed, this, &TradeTab::render);
        m_salesWatch = std::make_unique<ProviderWatch<AsyncProvider<QList<Sale>>>>(m_c, mySalesProviderKey);
    }
    render();
}

TradeTab::~TradeTab() = default;

void TradeTab::retry()
{
    if (m_kind == Kind::Purchases)
        myOrdersProvider(m_c).invalidate();
    else
        mySalesProvider(m_c).invalidate();
}

const Order *TradeTab::orderAt(int row) const
{
    return row >= 0 && row < m_orders.size() ? &m_orders.at(row) : nullptr;
}

const Sale *TradeTab::saleAt(int row) const { return row >= 0 && row < m_sales.size() ? &m_sales.at(row) : nullptr; }

void TradeTab::render()
{
    QList<TradeRow> rows;
    View view;
    if (m_kind == Kind::Purchases) {
        const AsyncValue<QList<Order>> &state = myOrdersProvider(m_c).value();
        view = viewOf(state);
        if (!state.hasValue()) {
            showView(view);
            return;
        }
        m_orders = *state.value;
        rows.reserve(m_orders.size());
        for (const Order &order : std::as_const(m_orders))
            rows.append(TradeRow::of(order));
    } else {
        const AsyncValue<QList<Sale>> &state = mySalesProvider(m_c).value();
        view = viewOf(state);
        if (!state.hasValue()) {
            showView(view);
            return;
        }
        m_sales = *state.value;
        rows.reserve(m_sales.size());
        for (const Sale &sale : std::as_const(m_sales))
            rows.append(TradeRow::of(sale));
    }
    {
        const ScrollKeeper keep(list());
        m_model->setRows(std::move(rows));
    }
    showView(view);
}

OrdersScreen::OrdersScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_segments(new SegmentControl({mt::kBuying, mt::kSelling}, this)),
      m_tabs(new QStackedWidget(this)), m_purchases(new TradeTab(c, TradeTab::Kind::Purchases, m_tabs)),
      m_sales(new TradeTab(c, TradeTab::Kind::Sales, m_tabs))
{
    setAccessibleName(mt::kMyTrades);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new VeltoAppBar(mt::kMyTrades, this);
    bar->addBackButton([this] { m_nav.pop(); });
    column->addWidget(bar);
    column->addWidget(m_segments);
    m_tabs->addWidget(m_purchases);
    m_tabs->addWidget(m_sales);
    column->addWidget(m_tabs, 1);
    connect(m_segments, &SegmentControl::selectedIndexChanged, m_tabs, &QStackedWidget::setCurrentIndex);
    for (TradeTab *tab : {m_purchases, m_sales})
        connect(tab, &MarketListBody::rowOpened, this, [this, tab](int row) { openDetail(tab, row); });
    bindMarketBackKeys(this, [this] { m_nav.pop(); });

    connect(commerceEventsProvider(m_c).get(), &CommerceEvents::tradeStatusStream, this, &OrdersScreen::onTradeStatus);
}

OrdersScreen::~OrdersScreen() = default;

int OrdersScreen::selectedTab() const { return m_segments->selectedIndex(); }

TradeDetailSheet *OrdersScreen::detailSheet() const
{
    return m_sheet ? qobject_cast<TradeDetailSheet *>(m_sheet->content()) : nullptr;
}

TradeDetailSheet *OrdersScreen::openDetail(TradeTab *tab, int row)
{
    TradeDetailSheet *sheet = nullptr;
    if (const Order *order = tab->orderAt(row); order && tab->kind() == TradeTab::Kind::Purchases) {
        std::function<void()> onReceipt;
        if (orderAwaitsReceipt(order->status))
            onReceipt = [this, id = order->id] { confirmReceiptFlow(id); };
        sheet = new TradeDetailSheet(mt::kOrderDetail, order->status, order->items, orderMetaRows(*order),
                                     std::move(onReceipt));
    } else if (const Sale *sale = tab->saleAt(row); sale && tab->kind() == TradeTab::Kind::Sales) {
        sheet = new TradeDetailSheet(mt::kSaleDetail, sale->status, sale->items, saleMetaRows(*sale), {});
    }
    if (!sheet)
        return nullptr;
    m_sheet = TradeDetailSheet::open(tab->list(), sheet);
    return sheet;
}

void OrdersScreen::confirmReceiptFlow(const QString &orderId) { detach(runConfirm(QPointer(this), &m_c, orderId)); }

void OrdersScreen::confirmedShown()
{
    if (m_sheet)
        m_sheet->finish(QVariant(true));
    showOutcome(mt::kConfirmed);
}

void OrdersScreen::showOutcome(const QString &text)
{
    m_outcome = VeltoToast::show(this, text, VeltoToast::kDefaultDuration);
}

QCoro::Task<> OrdersScreen::runConfirm(QPointer<OrdersScreen> self, AppContainer *c, QString orderId)
{
    QWidget *anchor = self->detailSheet() ? static_cast<QWidget *>(self->detailSheet()) : self.data();
    const bool yes = co_await VeltoAlertDialog::askMessage(anchor, mt::kConfirmTitle, mt::kConfirmMessage, mt::kCancel,
                                                           mt::kConfirmReceipt, VeltoAlertDialog::Tone::Accent);
    if (!yes || !self)
        co_return;
    // Until its outcome is told, the trade event this confirmation causes reloads the
    // lists without a notice of its own.
    ++self->m_confirming;
    const auto told = qScopeGuard([self] {
        if (self)
            --self->m_confirming;
    });
    const std::shared_ptr<CommerceApiService> api = commerceApiServiceProvider(*c);
    enum class Outcome { Done, Refused, Unknown } outcome = Outcome::Unknown;
    std::exception_ptr failure;
    try {
        co_await api->confirmReceipt(orderId);
        outcome = Outcome::Done;
    } catch (const ApiException &e) {
        // An answer with a status is the service's refusal; no answer at all (a
        // time-out, a dropped connection) leaves the outcome open. So does a conflict:
        // the transport resends a request whose connection dropped, and the resent one
        // meets the order the first one already confirmed.
        const bool answered = e.kind() == ApiException::Kind::BadResponse && e.status();
        outcome = answered && e.status() != 409 ? Outcome::Refused : Outcome::Unknown;
        failure = std::current_exception();
    } catch (const FormatError &) {
        // A 2xx whose body is empty or unreadable: the service took the confirmation.
        outcome = Outcome::Done;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (outcome == Outcome::Refused) {
        self->showOutcome(mt::kConfirmFailed);
        co_return;
    }
    AsyncProvider<QList<Order>> &orders = myOrdersProvider(*c);
    orders.invalidate();
    if (outcome == Outcome::Done) {
        self->confirmedShown();
        co_return;
    }
    // The order's status after a fresh read tells whether the confirmation went through.
    std::optional<OrderStatus> status;
    try {
        const QList<Order> fresh = co_await orders.future();
        for (const Order &order : fresh)
            if (order.id == orderId)
                status = order.status;
    } catch (...) {
        if (self)
            self->showOutcome(friendlyError(failure));
        co_return;
    }
    if (!self)
        co_return;
    if (status == OrderStatus::Confirmed)
        self->confirmedShown();
    else
        self->showOutcome(mt::kConfirmFailed);
}

void OrdersScreen::onTradeStatus(const TradeStatusUpdateEvent &)
{
    myOrdersProvider(m_c).invalidate();
    mySalesProvider(m_c).invalidate();
    if (m_confirming > 0 || (m_outcome && m_outcome == VeltoToast::current(this)))
        return;
    VeltoToast::show(this, mt::kTradeUpdated, std::chrono::milliseconds(kEventNoticeMs));
}

} // namespace velto
