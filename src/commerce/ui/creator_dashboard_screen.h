#pragma once
// What a creator's packs have earned: the balance in three parts, the payout request
// with its threshold, the download statistics and the sales of each pack. Every
// figure is the life login's, whichever space is active.
#include "commerce/creator_api_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velto {

class CreatorAnalyticsSection;
class NavigatorModel;
class VeltoBusyButton;
class VeltoEmptyStateCard;
class VeltoPullToRefresh;

// The smallest available amount a payout can be requested for, in won.
inline constexpr qint64 kPayoutThresholdKrw = 30000;

class CreatorSalesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, CountRole, GrossRole };
    using QAbstractListModel::QAbstractListModel;
    void setSales(QList<PackSales> sales);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<PackSales> m_sales;
};

class CreatorDashboardScreen : public QWidget {
    Q_OBJECT
public:
    CreatorDashboardScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~CreatorDashboardScreen() override;

    // "loading", "error" or "loaded": the body follows the earnings.
    QString face() const;
    // "loading", "error", "empty" or "list".
    QString salesFace() const;
    QLabel *availableLabel() const { return m_available; }
    QLabel *pendingLabel() const { return m_pending; }
    QLabel *paidLabel() const { return m_paid; }
    VeltoBusyButton *payoutButton() const { return m_payout; }
    QLabel *payoutRuleLabel() const { return m_rule; }
    VeltoEmptyStateCard *errorCard() const { return m_errorCard; }
    CreatorSalesModel *salesModel() const { return m_salesModel; }
    QListView *salesList() const { return m_salesList; }
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }
    CreatorAnalyticsSection *analytics() const { return m_analytics; }

signals:
    // A pull asked every block to load again.
    void refreshRequested();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // The faces and blocks of the page, top to bottom, and what keeps them current.
    void buildErrorFace();
    void buildSummaryCard(QWidget *content, QVBoxLayout *column);
    void buildPayout(QWidget *content, QVBoxLayout *column);
    void buildStatistics(QWidget *content, QVBoxLayout *column);
    void buildSales(QWidget *content, QVBoxLayout *column);
    void wireSignals();
    void renderEarnings();
    void renderSales();
    void refreshAll();
    static QCoro::Task<> request(QPointer<CreatorDashboardScreen> self, std::shared_ptr<CreatorApiService> api);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<CreatorEarnings>>> m_earningsWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<PackSales>>>> m_salesWatch;
    bool m_busy = false;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QWidget *m_error;
    QScrollArea *m_loaded;
    VeltoEmptyStateCard *m_errorCard;
    QLabel *m_available;
    QLabel *m_pending;
    QLabel *m_paid;
    VeltoBusyButton *m_payout;
    QLabel *m_rule;
    QWidget *m_analyticsSlot;
    CreatorAnalyticsSection *m_analytics;
    QWidget *m_salesLoading;
    VeltoEmptyStateCard *m_salesError;
    VeltoEmptyStateCard *m_salesEmpty;
    QListView *m_salesList;
    CreatorSalesModel *m_salesModel;
    VeltoPullToRefresh *m_pull;
};

} // namespace velto
