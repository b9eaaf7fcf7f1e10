/*
 * follow() moves a single tool button onto the hovered row, or else onto the list's current row.
 * standOn asks nameOf for that row's name. It hides the button for an unnamed or off-screen row
 * unless the button has focus, and otherwise places it over the row's trailing m_width pixels.
 * Event filters on the list and its viewport track hover, moves and resizes. Scroll bar changes
 * call follow directly; model and selection changes call it queued.
 */
#include "ui/widgets/row_menu_button.h"

#include "ui/theme/velto_theme.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace velto {

RowMenuButton::RowMenuButton(QAbstractItemView *view, int width, NameOf nameOf, Open open)
    : QToolButton(view->parentWidget()), m_view(view), m_viewport(view->viewport()), m_width(width),
      m_nameOf(std::move(nameOf)), m_open(std::move(open))
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    hide();
    // Beside the list rather than inside it, so that Tab comes to it right after the list.
    QWidget::setTabOrder(view, this);
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    // Without mouse tracking the viewport gets MouseMove only while a mouse button is held, so
    // hover would not follow the pointer.
    view->viewport()->setMouseTracking(true);
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_row.isValid() && m_open)
            m_open(m_row);
    });
    // Queued, so that follow runs from the event loop once the signal has reached every receiver,
    // the list included.
    const auto later = [this] { QMetaObject::invokeMethod(this, &RowMenuButton::follow, Qt::QueuedConnection); };
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::dataChanged, this, later);
    }
    if (view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, later);
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowMenuButton::follow);
    // The first placement also runs from the event loop, after the constructor's caller has
    // returned.
    later();
}

QAbstractItemView *RowMenuButton::view() const
{
    // Through the meta-object: while the list is being destroyed it no longer is one.
    return qobject_cast<QAbstractItemView *>(m_view.data());
}

void RowMenuButton::follow()
{
    // The hovered row wins over the current row; m_hovered is cleared on Leave and by Up or Down
    // on the button.
    if (QAbstractItemView *list = view())
        standOn(m_hovered.isValid() ? QModelIndex(m_hovered) : list->currentIndex());
}

void RowMenuButton::standOn(const QModelIndex &index)
{
    QAbstractItemView *list = view();
    if (!list)
        return;
    const QString name = index.isValid() && m_nameOf ? m_nameOf(index) : QString();
    if (name.isEmpty()) {
        m_row = QPersistentModelIndex();
        // Hiding a focused button would throw the focus elsewhere: it stays, unnamed
        // rows are rare and the next row brings it back.
        if (!hasFocus())
            hide();
        return;
    }
    m_row = index;
    setAccessibleName(name);
    setToolTip(name);
    // Clipped to the viewport, so a row partly scrolled out gets a shorter button and a row wholly
    // out gives an empty rectangle.
    const QRect rect = list->visualRect(index).intersected(list->viewport()->rect());
    if (rect.isEmpty() && !hasFocus()) {
        hide();
        return;
    }
    // right() is the last pixel column, hence the +1: for a row spanning x 0 to 299 and a width of
    // 32, the button starts at x 268 and ends at 299.
    const QPoint topLeft = list->viewport()->mapTo(parentWidget(), QPoint(rect.right() - m_width + 1, rect.top()));
    setGeometry(QRect(topLeft, QSize(m_width, rect.height())));
    show();
    raise();
}

bool RowMenuButton::eventFilter(QObject *watched, QEvent *event)
{
    QAbstractItemView *list = view();
    if (!list)
        return QToolButton::eventFilter(watched, event);
    if (watched == list && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow();
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QModelIndex at = list->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            // m_hovered changes only when the pointer reaches another row, so moving within one
            // row does no work.
            if (at != QModelIndex(m_hovered)) {
                m_hovered = at;
                follow();
            }
            break;
        }
        case QEvent::Leave:
            m_hovered = QPersistentModelIndex();
            follow();
            break;
        case QEvent::Resize:
            follow();
            break;
        default:
            break;
        }
    }
    return QToolButton::eventFilter(watched, event);
}

void RowMenuButton::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // The list moves its current row; the button follows it there.
        m_hovered = QPersistentModelIndex();
        if (QAbstractItemView *list = view())
            QApplication::sendEvent(list, e);
        return;
    }
    QToolButton::keyPressEvent(e);
}

void RowMenuButton::paintEvent(QPaintEvent *)
{
    // Unfocused, it paints nothing at all, not even the tool button's own frame or icon.
    if (!hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(veltoColors().accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 8, 8);
}

} // namespace velto
