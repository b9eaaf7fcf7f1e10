#include "ui/widgets/velto_pull_refresh.h"

#include "foundation/task_helper.h"
#include "ui/widgets/progress_ring.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace velto {

namespace {
constexpr int kRingSize = 24;
constexpr int kFlashMs = 400;
} // namespace

VeltoPullToRefresh::VeltoPullToRefresh(QAbstractScrollArea *area, Refresh refresh, bool waitForCompletion)
    : QObject(area), m_area(area), m_refresh(std::move(refresh)), m_wait(waitForCompletion),
      m_ring(new ProgressRing(kRingSize, 2.5, area->viewport()))
{
    m_ring->setAccessibleName(QStringLiteral("새로 고치는 중"));
    m_ring->hide();
    area->installEventFilter(this);
    area->viewport()->installEventFilter(this);
    if (area->accessibleDescription().isEmpty())
        area->setAccessibleDescription(QStringLiteral("F5: 새로 고침"));
}

bool VeltoPullToRefresh::atTop() const
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void VeltoPullToRefresh::place()
{
    const QWidget *vp = m_area->viewport();
    m_ring->move((vp->width() - kRingSize) / 2, 8);
    m_ring->raise();
}

void VeltoPullToRefresh::trigger()
{
    if (m_running || !m_refresh)
        return;
    m_running = true;
    place();
    m_ring->show();
    detach(run(this, m_refresh), QStringLiteral("ui.pull_refresh"));
}

QCoro::Task<> VeltoPullToRefresh::run(QPointer<VeltoPullToRefresh> self, Refresh refresh)
{
    const bool wait = self->m_wait;
    if (!wait)
        QTimer::singleShot(kFlashMs, self.data(), [self] {
            if (self)
                self->m_ring->hide();
        });
    try {
        co_await refresh();
    } catch (...) {
        // the list shows its own failure
    }
    if (!self)
        co_return;
    self->m_running = false;
    if (wait)
        self->m_ring->hide();
    emit self->refreshFinished();
}

bool VeltoPullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            trigger();
            return true;
        }
        break;
    case QEvent::Wheel:
        if (watched == m_area->viewport()) {
            const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
            if (dy > 0 && atTop()) {
                m_wheel += dy;
                if (m_wheel >= kWheelThreshold) {
                    m_wheel = 0;
                    trigger();
                }
            } else {
                m_wheel = 0;
            }
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == m_area->viewport() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && atTop())
            m_dragStart = qRound(static_cast<QMouseEvent *>(event)->position().y());
        break;
    case QEvent::MouseMove:
        if (watched == m_area->viewport() && m_dragStart >= 0 &&
            qRound(static_cast<QMouseEvent *>(event)->position().y()) - m_dragStart >= kDragThreshold) {
            m_dragStart = -1;
            trigger();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_dragStart = -1;
        break;
    case QEvent::Resize:
        if (watched == m_area->viewport())
            place();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velto
