/*
 * Turns mouse, wheel and key input on the conversation list into the request signals declared in
 * the header. A press records the position, the pressed row's id and a drag mode. The first move
 * past the platform drag distance fixes that mode for the rest of the press, and the release acts
 * on it. Hover and swipe offsets are written to the list model, and the row delegate reads them
 * back through roles to paint them, so the view draws nothing of a row itself. The refresh
 * indicator and a focus-only "더 보기" button are children of the viewport and are repositioned as
 * rows move.
 */
#include "messaging/ui/conversation_list_view.h"

#include "messaging/ui/chat_list_texts.h"
#include "messaging/ui/conversation_list_model.h"
#include "messaging/ui/conversation_row_delegate.h"
#include "ui/theme/velto_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace velto {

RefreshIndicator::RefreshIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(36, 36);
    // Passes presses through to the rows under it, because it sits over the top of the list while
    // a pull is shown.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(chat_list_text::refresh());
    // Hidden until showPull gives it a positive progress.
    hide();
}

void RefreshIndicator::setProgress(qreal progress)
{
    // Clamped to 0..1, so a 96-px mouse pull gives 96/64 = 1.5, stored as 1, which is what
    // mouseReleaseEvent tests with >= 1.0.
    m_progress = std::clamp<qreal>(progress, 0, 1);
    update();
}

void RefreshIndicator::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceRaised);
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.setPen(QPen(c.accent, kStroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree. The arc starts at 12 o'clock and runs clockwise
    // because the span is negative. Progress 0.5 gives a span of -2880, which is half a ring. Any
    // progress below 0.08 still draws 0.08 of the ring, so a slight pull shows a visible stub.
    p.drawArc(QRectF(rect()).adjusted(9, 9, -9, -9), 90 * 16, -int(360 * 16 * std::max<qreal>(0.08, m_progress)));
}

namespace {

// Lies over the current row's painted "더 보기"; it draws only its focus ring, the
// row under it draws the button.
class RowMoreButton : public QToolButton {
public:
    explicit RowMoreButton(QWidget *parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("rowMoreButton"));
        setAccessibleName(chat_list_text::more());
        setToolTip(chat_list_text::more());
        // Only Tab reaches it. Since it also ignores the mouse, a click can never focus it.
        setFocusPolicy(Qt::TabFocus);
        // Clicks fall through to the row beneath. The view's mouseReleaseEvent hit-tests the
        // painted button with the same rectangle.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(ConversationRowDelegate::kMoreButtonSize, ConversationRowDelegate::kMoreButtonSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Without focus it paints nothing, so the row's own painted button shows through.
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(veltoColors().accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

} // namespace

ConversationListView::ConversationListView(QWidget *parent)
    : QListView(parent), m_indicator(new RefreshIndicator(viewport())), m_more(new RowMoreButton(viewport())),
      m_wheelReset(new QTimer(this))
{
    // Every row has the delegate's fixed 76-px height, so the view can skip asking each row for
    // its size.
    setUniformItemSizes(true);
    // Tracking delivers moves with no button held, which is how updateHover follows the pointer.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setItemDelegate(new ConversationRowDelegate(this));
    setAccessibleName(chat_list_text::conversationList());
    setFocusPolicy(Qt::StrongFocus);
    m_more->hide();
    // Lets eventFilter mirror the button's focus into the model's hover state.
    m_more->installEventFilter(this);
    connect(m_more, &QToolButton::clicked, this, [this] {
        // The id is read at click time, so the click follows whichever row is current at that
        // moment.
        const QString id = currentId();
        if (!id.isEmpty())
            emit moreRequested(id);
    });
    m_wheelReset->setSingleShot(true);
    // Wheel pulls accumulate only while wheel events keep arriving within 400 ms of each other.
    // After a quiet gap the total resets, and the indicator hides unless a mouse pull is still
    // showing it.
    m_wheelReset->setInterval(400);
    connect(m_wheelReset, &QTimer::timeout, this, [this] {
        m_wheelPull = 0;
        if (m_drag != Drag::Pull)
            m_indicator->hide();
    });
}

void ConversationListView::setListModel(ConversationListModel *model)
{
    m_model = model;
    // The header keeps this pointer in a QPointer, so the m_model checks elsewhere see null once
    // the model is destroyed.
    setModel(model);
}

QString ConversationListView::currentId() const
{
    // An empty string means there is no current row. Callers test isEmpty for that.
    return currentIndex().isValid() ? currentIndex().data(ConversationListModel::IdRole).toString() : QString();
}

// Also true when the list is too short to scroll, because minimum and value are then both 0.
bool ConversationListView::atTop() const { return verticalScrollBar()->value() == verticalScrollBar()->minimum(); }

void ConversationListView::resizeEvent(QResizeEvent *e)
{
    QListView::resizeEvent(e);
    // Keeps the indicator horizontally centred, 12 px below the top edge.
    m_indicator->move((viewport()->width() - m_indicator->width()) / 2, 12);
    placeMoreButton();
}

void ConversationListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // Each of these overrides calls the base first, so visualRect already reflects the new current
    // row, scroll position or geometry when the button is placed.
    placeMoreButton();
}

void ConversationListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeMoreButton();
}

void ConversationListView::updateGeometries()
{
    QListView::updateGeometries();
    placeMoreButton();
}

// The button follows the current row; with no current row there is nothing for it
// to act on and Tab passes it by.
void ConversationListView::placeMoreButton()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        m_more->hide();
        return;
    }
    const QString title = current.data(ConversationListModel::LabelRole).toString();
    // Gives assistive tools the row's label, so the button says which conversation it belongs to.
    m_more->setAccessibleDescription(title);
    // Uses the rectangle the delegate paints its button in, so the focus ring lands on the painted
    // button.
    m_more->move(ConversationRowDelegate::moreButtonRect(visualRect(current)).topLeft());
    m_more->show();
    // If the button keeps focus while the current row changes, the hover moves with it and the new
    // row shows the painted button.
    if (m_more->hasFocus() && m_model)
        m_model->setHovered(current.data(ConversationListModel::IdRole).toString());
}

bool ConversationListView::eventFilter(QObject *watched, QEvent *e)
{
    // While the button has focus its row shows the painted "더 보기" in place of the time.
    if (watched == m_more && m_model) {
        // Focus is reported as hover only when a current row exists. FocusOut clears the hover
        // whatever the pointer is over.
        if (e->type() == QEvent::FocusIn && !currentId().isEmpty())
            m_model->setHovered(currentId());
        else if (e->type() == QEvent::FocusOut)
            m_model->setHovered(std::nullopt);
    }
    // Only observes the event; it is never consumed here.
    return QListView::eventFilter(watched, e);
}

void ConversationListView::updateHover(const QPoint &pos)
{
    if (!m_model)
        return;
    const QModelIndex index = indexAt(pos);
    // A pointer over empty space below the rows clears the hover.
    m_model->setHovered(index.isValid() ? std::optional(index.data(ConversationListModel::IdRole).toString())
                                        : std::nullopt);
}

void ConversationListView::mousePressEvent(QMouseEvent *e)
{
    m_drag = Drag::None;
    m_pressPos = e->position().toPoint();
    const QModelIndex index = indexAt(m_pressPos);
    // Empty when the press is not on a row, which rules out a swipe for this press.
    m_pressId = index.isValid() ? index.data(ConversationListModel::IdRole).toString() : QString();
    m_swipeOffset = 0;
    // The base press still selects the pressed row and makes it current.
    QListView::mousePressEvent(e);
}

void ConversationListView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    // With no left button held, this is only hover tracking.
    if (!(e->buttons() & Qt::LeftButton)) {
        updateHover(pos);
        QListView::mouseMoveEvent(e);
        return;
    }
    const QPoint delta = pos - m_pressPos;
    const int slop = QApplication::startDragDistance();
    // The mode is chosen once per press. With a slop of 10, a move of (15, 4) on a row becomes
    // Swipe. A move of (3, 20) at the top becomes Pull, and the same move lower in the list
    // becomes Scroll. Upward moves never pull, because delta.y() must be positive.
    if (m_drag == Drag::None) {
        if (!m_pressId.isEmpty() && std::abs(delta.x()) > slop && std::abs(delta.x()) > std::abs(delta.y()))
            m_drag = Drag::Swipe;
        else if (delta.y() > slop && std::abs(delta.y()) > std::abs(delta.x()) && atTop())
            m_drag = Drag::Pull;
        else if (std::abs(delta.y()) > slop)
            m_drag = Drag::Scroll;
    }
    const qreal width = viewport()->width();
    switch (m_drag) {
    case Drag::Swipe: {
        const qreal before = m_swipeOffset;
        m_swipeOffset = std::clamp<qreal>(delta.x(), -width, width);
        if (m_model)
            m_model->setSwipeOffset(m_pressId, m_swipeOffset);
        // On a 400-px viewport the threshold is 0.4 × 400 = 160 px.
        const qreal threshold = width * kSwipeThreshold;
        // Crossing the threshold towards the end toggles the pin once; the row
        // then snaps back and the rest of this drag is ignored.
        if (m_swipeOffset >= threshold && before < threshold) {
            m_drag = Drag::SwipeDone;
            if (m_model)
                m_model->clearSwipe();
            emit pinSwipeRequested(m_pressId);
        }
        return;
    }
    case Drag::SwipeDone:
        return;
    case Drag::Pull:
        // The pull is measured against 64 px, so a 32-px drag shows progress 0.5.
        showPull(qreal(delta.y()) / kPullThresholdPx);
        return;
    case Drag::Scroll:
    case Drag::None:
        break;
    }
    // A drag that is no swipe or pull neither selects nor drags items.
}

void ConversationListView::mouseReleaseEvent(QMouseEvent *e)
{
    // The mode is copied and reset first, so every return path below leaves the next press
    // starting from None.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    const QPoint pos = e->position().toPoint();
    // The base release runs first. A menu is asked for only when the pointer is over a row, at the
    // pointer's global position.
    if (e->button() == Qt::RightButton) {
        QListView::mouseReleaseEvent(e);
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            emit contextMenuRequested(index.data(ConversationListModel::IdRole).toString(),
                                      viewport()->mapToGlobal(pos));
        return;
    }
    if (e->button() != Qt::LeftButton) {
        QListView::mouseReleaseEvent(e);
        return;
    }
    switch (drag) {
    case Drag::Swipe: {
        // On a 400-px viewport the row must have been dragged 160 px or more to the left to
        // archive. A rightward swipe that never reached the pin threshold just snaps back.
        const bool archive = m_swipeOffset <= -viewport()->width() * kSwipeThreshold;
        if (m_model)
            m_model->clearSwipe();
        m_swipeOffset = 0;
        if (archive)
            emit archiveSwipeRequested(m_pressId);
        return;
    }
    case Drag::SwipeDone:
        return;
    case Drag::Pull: {
        // Progress is clamped, so 1.0 means the drag went at least 64 px down.
        const bool past = m_indicator->progress() >= 1.0;
        m_indicator->hide();
        if (past)
            completePull();
        return;
    }
    // A scroll drag ends without the base release, so it selects and opens nothing.
    case Drag::Scroll:
        return;
    case Drag::None:
        break;
    }
    // Only a press released without any drag mode reaches the base release and the tap handling
    // below.
    QListView::mouseReleaseEvent(e);
    const QModelIndex index = indexAt(pos);
    // The release must land on the row that was pressed, so sliding onto another row opens
    // nothing.
    if (!index.isValid() || index.data(ConversationListModel::IdRole).toString() != m_pressId)
        return;
    // A tap counts as "더 보기" only while the row is hovered, which is exactly when the delegate
    // paints the button there.
    if (index.data(ConversationListModel::HoveredRole).toBool() &&
        ConversationRowDelegate::moreButtonRect(visualRect(index)).contains(pos))
        emit moreRequested(m_pressId);
    else
        emit openRequested(m_pressId);
}

void ConversationListView::showPull(qreal progress)
{
    m_indicator->setProgress(progress);
    // This tests the raw value, not the clamped one, so dragging back above the start point (a
    // negative value) hides the indicator.
    m_indicator->setVisible(progress > 0);
    // Keeps the indicator above the viewport's other children, such as the "더 보기" button.
    m_indicator->raise();
}

// The list reloads in place; the indicator does not wait for it.
void ConversationListView::completePull()
{
    m_indicator->setProgress(0);
    m_indicator->hide();
    // Clears the wheel total as well, so a keyboard or mouse refresh also ends a half-finished
    // wheel pull.
    m_wheelPull = 0;
    emit refreshRequested();
}

void ConversationListView::wheelEvent(QWheelEvent *e)
{
    // angleDelta is preferred. pixelDelta covers devices that report only pixels. A positive value
    // means scrolling up.
    const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->pixelDelta().y();
    if (dy > 0 && atTop()) {
        // Overscrolling past the top pulls.
        m_wheelPull += dy;
        m_wheelReset->start();
        // With 120 per notch, the first notch shows progress 0.5 and the second reaches 240, which
        // refreshes and zeroes the total inside completePull.
        if (m_wheelPull >= kWheelPullThreshold)
            completePull();
        else
            showPull(qreal(m_wheelPull) / kWheelPullThreshold);
        // An accepted overscroll wheel event is not passed on to the list or to its parents.
        e->accept();
        return;
    }
    // Any other wheel movement cancels a partial pull before it scrolls normally.
    m_wheelPull = 0;
    m_indicator->hide();
    QListView::wheelEvent(e);
}

void ConversationListView::keyPressEvent(QKeyEvent *e)
{
    // Keys that need a row fall through to the base navigation when there is no current row.
    const QString id = currentId();
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!id.isEmpty()) {
            emit openRequested(id);
            return;
        }
        break;
    case Qt::Key_Menu:
        if (!id.isEmpty()) {
            emit contextMenuRequested(id, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
            return;
        }
        break;
    case Qt::Key_F10:
        if ((e->modifiers() & Qt::ShiftModifier) && !id.isEmpty()) {
            emit contextMenuRequested(id, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
            return;
        }
        break;
    case Qt::Key_F5:
        // F5 refreshes whether or not there is a current row.
        completePull();
        return;
    default:
        break;
    }
    QListView::keyPressEvent(e);
}

bool ConversationListView::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::Leave && m_model)
        m_model->setHovered(std::nullopt);
    return QListView::viewportEvent(e);
}

} // namespace velto
