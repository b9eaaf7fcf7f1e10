#pragma once
// The creator's download statistics on the dashboard: the total, a bar per content
// type and the weekly trend. Always the life login's figures.
#include "commerce/content_api_service.h"
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"

#include <QWidget>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace velto {

class VeltoEmptyStateCard;

// The filled share of a type's bar: its count over the largest count (taken as at
// least 1), kept between 2 % and the whole track.
double analyticsBarShare(qint64 count, qint64 largest);

// The per-type bars, painted: label, track with its filled share, and the count.
class AnalyticsBars : public QWidget {
    Q_OBJECT
public:
    explicit AnalyticsBars(QWidget *parent = nullptr);
    void setCounts(QList<QPair<QString, qint64>> counts);
    const QList<QPair<QString, qint64>> &counts() const { return m_counts; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QPair<QString, qint64>> m_counts;
};

class CreatorAnalyticsSection : public QWidget {
    Q_OBJECT
public:
    explicit CreatorAnalyticsSection(AppContainer &c, QWidget *parent = nullptr);
    ~CreatorAnalyticsSection() override;

    // "loading", "error" or "loaded".
    QString face() const;
    QLabel *totalLabel() const { return m_total; }
    AnalyticsBars *bars() const { return m_bars; }
    // One widget per week shown, in order.
    QList<QWidget *> weekRows() const { return m_weekRows; }
    // Loads the figures again, keeping what is shown until they arrive.
    void refresh();

private:
    void render();

    AppContainer &m_c;
    std::unique_ptr<ProviderWatch<AsyncProvider<StudioAnalytics>>> m_watch;
    QWidget *m_loading;
    VeltoEmptyStateCard *m_failed;
    QWidget *m_loaded;
    QLabel *m_total;
    AnalyticsBars *m_bars;
    QWidget *m_weekly;
    QVBoxLayout *m_weekColumn;
    QList<QWidget *> m_weekRows;
};

} // namespace velto
