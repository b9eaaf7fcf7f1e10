#pragma once
// The organisation administrator's view: team cohorts with four figures each (a
// cohort under the floor shows only its key), then the incentive awards of members
// who consented to them, by pseudonymous handle. Whether the member administers the
// organisation is the service's decision; a refusal shows as the error text.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "work/work_recognition.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace velto {

class NavigatorModel;

class CohortModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KeyRole = Qt::UserRole + 1, SuppressedRole, SizeRole, MetricsRole };
    using QAbstractListModel::QAbstractListModel;
    void setCohorts(QList<TeamAggregate> cohorts);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // "온트랙 80%" and the others, in order, for a cohort at or over the floor.
    static QStringList metricRows(const TeamAggregate &a);

private:
    QList<TeamAggregate> m_cohorts;
};

class AwardModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { HandleRole = Qt::UserRole + 1, AmountRole, StatusRole };
    using QAbstractListModel::QAbstractListModel;
    void setAwards(QList<IncentiveAward> awards);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<IncentiveAward> m_awards;
};

// A list laid out at its full height inside the page's scrolling; it paints only
// the rows in sight.
class FullHeightListView : public QListView {
    Q_OBJECT
public:
    explicit FullHeightListView(QWidget *parent = nullptr);
    void fitRows();
    QSize sizeHint() const override;

private:
    int m_height = 0;
};

class EmployerAggregatesScreen : public QWidget {
    Q_OBJECT
public:
    EmployerAggregatesScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~EmployerAggregatesScreen() override;

    // "loading", "refused", "empty" or "cohorts".
    QString face() const;
    // "loading", "error", "empty" or "awards".
    QString incentivesFace() const;
    CohortModel *cohortModel() const { return m_cohorts; }
    AwardModel *awardModel() const { return m_awards; }
    FullHeightListView *cohortView() const { return m_cohortView; }
    FullHeightListView *awardView() const { return m_awardView; }
    QScrollArea *scrollArea() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void showCohorts();
    void showAwards();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<TeamAggregate>>>> m_cohortWatch;
    std::unique_ptr<ProviderWatch<AsyncProvider<QList<IncentiveAward>>>> m_awardWatch;
    QStackedWidget *m_faces;
    QWidget *m_loading;
    QWidget *m_refused;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    CohortModel *m_cohorts;
    FullHeightListView *m_cohortView;
    QStackedWidget *m_awardFaces;
    QWidget *m_awardLoading;
    QWidget *m_awardError;
    QWidget *m_awardEmpty;
    AwardModel *m_awards;
    FullHeightListView *m_awardView;
};

} // namespace velto
