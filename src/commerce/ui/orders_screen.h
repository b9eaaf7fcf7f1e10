#pragma once
// "내 거래": the user's purchases and sales in two tabs under a segment switch. Both
// tabs are built and loaded at once and kept while hidden (list, scroll and data);
// a card opens the trade's details in a sheet, where the buyer confirms the
// arrival of an order. A trade event from the service reloads both lists, keeping
// their scroll, and says so once per event.
#include "commerce/commerce_records.h"
#include "commerce/ui/market_widgets.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QStackedWidget;

namespace velto {

class VeltoToast;

class AppContainer;
class NavigatorModel;
class SegmentControl;
class TradeDetailSheet;
class TradeListModel;
class VeltoBottomSheet;
struct TradeStatusUpdateEvent;

// One tab: the purchases (as `myOrdersProvider` holds them) or the sales.
class TradeTab : public MarketListBody {
    Q_OBJECT
public:
    enum class Kind { Purchases, Sales };

    TradeTab(AppContainer &c, Kind kind, QWidget *parent = nullptr);
    ~TradeTab() override;

    Kind kind() const { return m_kind; }
    TradeListModel *model() const { return m_model; }
    // The record behind a row of the list.
    const Order *orderAt(int row) const;
    const Sale *saleAt(int row) const;

protected:
    void retry() override;

private:
    void render();

    AppContainer &m_c;
    Kind m_kind;
    TradeListModel *m_model;
    QList<Order> m_orders;
    QList<Sale> m_sales;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<Order>>>> m_ordersWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<Sale>>>> m_salesWatch;
};

class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEventNoticeMs = 2000;

    OrdersScreen(AppContainer &c, NavigatorModel &nav, QWidget *parent = nullptr);
    ~OrdersScreen() override;

    SegmentControl *segments() const { return m_segments; }
    int selectedTab() const;
    TradeTab *purchases() const { return m_purchases; }
    TradeTab *sales() const { return m_sales; }
    // Opens the details of a row of a tab; the sheet's content, or null for no such row.
    TradeDetailSheet *openDetail(TradeTab *tab, int row);
    // The sheet open now, if any.
    TradeDetailSheet *detailSheet() const;

    // Asks, then confirms the order's arrival; a dismissed dialog sends nothing.
    void confirmReceiptFlow(const QString &orderId);

private:
    static QCoro::Task<> runConfirm(QPointer<OrdersScreen> self, AppContainer *c, QString orderId);
    void onTradeStatus(const TradeStatusUpdateEvent &event);
    void confirmedShown();
    // Shows the outcome of this screen's own confirmation and keeps it from being
    // replaced by the notice of the trade event that same confirmation causes.
    void showOutcome(const QString &text);

    AppContainer &m_c;
    NavigatorModel &m_nav;
    SegmentControl *m_segments;
    QStackedWidget *m_tabs;
    TradeTab *m_purchases;
    TradeTab *m_sales;
    QPointer<VeltoBottomSheet> m_sheet;
    int m_confirming = 0; // confirmations sent and not yet told
    QPointer<VeltoToast> m_outcome;
};

} // namespace velto
