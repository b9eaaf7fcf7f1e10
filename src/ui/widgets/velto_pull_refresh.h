#pragma once
// Pull-to-refresh for a scrolling list: pulling past the top (the wheel or a drag
// with the primary button while the list is at its top), or F5 in the list, runs
// the refresh. The indicator at the top either stays until the refresh completes
// or only flashes, as the list asks; a pull during a running refresh does nothing.
#include <QObject>
#include <QPointer>
#include <QCoroTask>
#include <functional>

class QAbstractScrollArea;

namespace velto {

class ProgressRing;

class VeltoPullToRefresh : public QObject {
    Q_OBJECT
public:
    // Wheel steps past the top (in eighths of a degree) or dragged pixels that start a refresh.
    static constexpr int kWheelThreshold = 240;
    static constexpr int kDragThreshold = 64;

    using Refresh = std::function<QCoro::Task<>()>;
    // `waitForCompletion`: the indicator stays until `refresh` completes.
    VeltoPullToRefresh(QAbstractScrollArea *area, Refresh refresh, bool waitForCompletion);

    bool isRefreshing() const { return m_running; }
    ProgressRing *indicator() const { return m_ring; }
    // Runs the refresh as a pull does.
    void trigger();

signals:
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> run(QPointer<VeltoPullToRefresh> self, Refresh refresh);
    bool atTop() const;
    void place();

    QAbstractScrollArea *m_area;
    Refresh m_refresh;
    bool m_wait;
    bool m_running = false;
    int m_wheel = 0;
    int m_dragStart = -1;
    ProgressRing *m_ring;
};

} // namespace velto
