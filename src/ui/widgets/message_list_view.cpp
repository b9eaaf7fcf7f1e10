/*
 * Shows a one-column model as a scrolled list of rows of varying height, which an item delegate
 * measures and paints. The view's position is an anchor: a top row (m_topRow) and how many pixels
 * of it lie above the viewport (m_topOffset). Alternatively the view is pinned to the bottom of
 * the content. Row heights in m_heights start as estimates and are replaced by delegate size hints
 * as layout, painting and scrolling reach each row; a Fenwick tree (m_tree) over them gives row
 * tops, the total height and the row at an offset in logarithmic time. Queries and events call
 * layoutNow first, which settles the anchor and then pushes it into the scroll bar, so the bar
 * follows the anchor rather than the reverse. Model signals patch the heights and move the anchor
 * so on-screen rows stay put, and assistive technology sees the view through a factory-installed
 * list interface whose cached row children are dropped whenever rows change.
 */
#include "ui/widgets/message_list_view.h"

#include "ui/theme/motion_settings.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <limits>
#include <mutex>

namespace velto {

namespace {

// Pixels per scroll-bar single step, and per wheel line in wheelEvent.
constexpr int kScrollStep = 24;
// Length of each animated scroll, eased with a decelerating cubic curve.
constexpr int kAnimationMs = 260;
// Further than this many viewports away, an animated scroll jumps most of the way
// and glides the rest: gliding past thousands of rows shows nothing readable.
constexpr int kGlideViewports = 2;

// One row of the list for assistive technology.
class RowAccessible : public QAccessibleInterface {
public:
    // The persistent index follows the row through inserts and moves, and the guarded pointer goes
    // null with the view, either of which makes isValid false.
    RowAccessible(MessageListView *view, const QModelIndex &index) : m_view(view), m_index(index) {}
    bool isValid() const override { return m_view && m_index.isValid(); }
    // Rows are not QObjects, so there is no object to expose.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        // The name prefers the model's accessible text and falls back to the displayed text when
        // that is empty.
        if (t == QAccessible::Name) {
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(m_index);
        // visualRect is in viewport coordinates; accessibility wants the row in global screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        // There is no separate selection: the current row is reported as selected, and as focused
        // only while the view itself has focus.
        const bool current = m_view->currentIndex() == QModelIndex(m_index);
        s.focused = current && m_view->hasFocus();
        s.selected = current;
        const QRect r = m_view->visualRect(m_index);
        // A row scrolled out of the viewport is flagged both invisible and offscreen.
        if (!r.intersects(m_view->viewport()->rect())) {
            s.invisible = true;
            s.offscreen = true;
        }
        return s;
    }
    // Lets the list check that a cached child still sits at the row it was cached for.
    int row() const { return m_index.row(); }

private:
    QPointer<MessageListView> m_view;
    QPersistentModelIndex m_index;
};

class ListAccessible;
// The list interfaces that exist, by view: only they hold row interfaces to forget.
QHash<const QObject *, ListAccessible *> &listInterfaces()
{
    // Keyed by view, so forgetAccessibleRows can find an existing interface without creating one;
    // ListAccessible's constructor and destructor add and remove the entries.
    static QHash<const QObject *, ListAccessible *> interfaces;
    return interfaces;
}

// The list itself: one child per row of the model, made when first asked for.
class ListAccessible : public QAccessibleWidget {
public:
    // Registered at once so later model changes can reach this interface's cache.
    explicit ListAccessible(MessageListView *view) : QAccessibleWidget(view, QAccessible::List), m_view(view)
    {
        listInterfaces().insert(view, this);
    }
    ~ListAccessible() override
    {
        // Leaves the registry before deleting its row interfaces, so no one finds a half-destroyed
        // list.
        listInterfaces().remove(m_view);
        clear();
    }

    MessageListView *view() const { return static_cast<MessageListView *>(widget()); }
    int childCount() const override
    {
        // The child count tracks the model's row count directly; children themselves are created
        // lazily.
        const QAbstractItemModel *m = view()->model();
        return m ? m->rowCount() : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        const QAbstractItemModel *m = view()->model();
        if (!m || index < 0 || index >= m->rowCount())
            return nullptr;
        // A cached child is reused only while its interface is registered, valid, and its
        // persistent index still points at the same row. Example: child 5 cached, then two rows
        // inserted above; its index moves to row 7, so asking for child 5 builds a fresh
        // interface.
        if (const auto it = m_children.constFind(index); it != m_children.constEnd()) {
            QAccessibleInterface *iface = QAccessible::accessibleInterface(*it);
            if (iface && iface->isValid() && static_cast<RowAccessible *>(iface)->row() == index)
                return iface;
        }
        auto *iface = new RowAccessible(view(), m->index(index, 0));
        // The accessibility registry takes the interface; the cache keeps only its id.
        m_children.insert(index, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Role and parent are checked before the cast, so only this list's own row interfaces are
        // treated as RowAccessible.
        if (!child || child->role() != QAccessible::ListItem || child->parent() != this)
            return -1;
        return static_cast<const RowAccessible *>(child)->row();
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y arrive in global coordinates; indexAt wants viewport coordinates.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }
    // The rows moved: the children are made again as they are asked for.
    void clear()
    {
        // Only ids that are still registered are deleted.
        for (QAccessible::Id id : std::as_const(m_children))
            if (QAccessible::accessibleInterface(id))
                QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

private:
    const QObject *m_view;
    // Mutable because the const child() fills the cache.
    mutable QHash<int, QAccessible::Id> m_children;
};

QAccessibleInterface *listAccessibleFactory(const QString &className, QObject *object)
{
    // Matches the view's class name; every other widget gets null from this factory.
    if (className == QLatin1String("velto::MessageListView") && object && object->isWidgetType())
        return new ListAccessible(static_cast<MessageListView *>(object));
    return nullptr;
}

void forgetAccessibleRows(MessageListView *view)
{
    // value() yields null for a view with no list interface, and then there is nothing to forget.
    if (ListAccessible *iface = listInterfaces().value(view))
        iface->clear();
}

} // namespace

MessageListView::MessageListView(QWidget *parent) : QAbstractScrollArea(parent)
{
    static std::once_flag factoryOnce;
    // The factory is process-wide, so it is installed once however many views are built.
    std::call_once(factoryOnce, [] { QAccessible::installFactory(listAccessibleFactory); });
    setFocusPolicy(Qt::StrongFocus);
    // Rows are laid out to the viewport's width, so horizontal scrolling never applies.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Tracking and hover deliver button-less moves to viewportEvent, which passes them to the
    // delegate's editorEvent.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    verticalScrollBar()->setSingleStep(kScrollStep);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each value is applied as the difference from the previous one, so the glide moves the anchor
    // relatively and does not undo corrections that layout made to it mid-glide. Unpinning on each
    // step keeps a pinned layout from discarding the offset.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_animation->state() != QAbstractAnimation::Running)
            return;
        const qint64 now = qRound64(value.toDouble());
        const qint64 step = now - m_animatedSoFar;
        m_animatedSoFar = now;
        m_pinned = false;
        m_topOffset += int(step);
        layoutNow();
        viewport()->update();
        emit scrolled(false);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Land exactly: the estimates the glide was planned with may have been off.
        if (m_animatingToBottom) {
            m_animatingToBottom = false;
            scrollToBottom(false);
        } else if (m_animationTarget.isValid()) {
            // The target is cleared before the landing scroll so it is used once.
            const QModelIndex target = m_animationTarget;
            m_animationTarget = QPersistentModelIndex();
            scrollTo(target, m_animationHint, false);
        }
    });
}

MessageListView::~MessageListView()
{
    // Drops the row interfaces, whose QPersistentModelIndex and view pointer would otherwise
    // outlive this view.
    forgetAccessibleRows(this);
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    disconnect(m_delegateConnection);
}

void MessageListView::setModel(QAbstractItemModel *model)
{
    // Setting the same model again keeps the current row and position.
    if (m_model == model)
        return;
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, &MessageListView::onRowsInserted),
            connect(model, &QAbstractItemModel::rowsRemoved, this, &MessageListView::onRowsRemoved),
            connect(model, &QAbstractItemModel::rowsMoved, this, &MessageListView::onRowsMoved),
            connect(model, &QAbstractItemModel::layoutChanged, this, &MessageListView::onRowsMoved),
            connect(model, &QAbstractItemModel::dataChanged, this, &MessageListView::onDataChanged),
            connect(model, &QAbstractItemModel::modelReset, this, &MessageListView::onReset),
            connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); }),
        };
    }
    // A persistent index of the old model is meaningless here; pinning makes the new model open at
    // its last row.
    m_current = QPersistentModelIndex();
    m_pinned = true;
    // Rebuilds the heights for the new row count and lays out.
    onReset();
}

void MessageListView::setItemDelegate(QAbstractItemDelegate *delegate)
{
    // Unlike setModel there is no early return, so setting the same delegate again still
    // remeasures every row.
    disconnect(m_delegateConnection);
    m_delegate = delegate;
    if (delegate)
        m_delegateConnection =
            connect(delegate, &QAbstractItemDelegate::sizeHintChanged, this, &MessageListView::onSizeHintChanged);
    // A new delegate may size rows differently, so every measured height becomes an estimate
    // again.
    markAllStale();
    layoutNow();
    viewport()->update();
}

// --- heights ---------------------------------------------------------------------

void MessageListView::rebuildTree()
{
    const size_t n = m_heights.size();
    // Builds the tree in one linear pass. Slot i holds the sum of the lowbit(i) heights ending at
    // row i-1, and adds itself into the next slot that covers it. Example: heights 10,20,30,40
    // give slots 10,30,30,100.
    m_tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        // i & (~i + 1) is the lowest set bit of i; for i=6 it is 2, so slot 6 feeds slot 8.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
}

void MessageListView::setHeight(int row, int height)
{
    // Row must be in range. The change is added to every slot whose range covers the row, starting
    // at the 1-based slot row+1.
    const int delta = height - m_heights[size_t(row)];
    if (delta == 0)
        return;
    m_heights[size_t(row)] = height;
    for (size_t i = size_t(row) + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

qint64 MessageListView::topOf(int row) const
{
    qint64 sum = 0;
    // Sums the rows before `row`, which is the pixel offset of its top. The row is clamped to [0,
    // n], so topOf(n) is the total. With heights 10,20,30: topOf(3) = slot3 + slot2 = 30 + 30 =
    // 60.
    for (size_t i = size_t(std::clamp(row, 0, int(m_heights.size()))); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

qint64 MessageListView::totalHeight() const { return topOf(int(m_heights.size())); }

int MessageListView::rowAtOffset(qint64 y) const
{
    // The last row whose top is at or above y.
    const size_t n = m_heights.size();
    if (n == 0)
        return -1;
    // Descends from the largest power of two up to n, taking a slot whenever its sum fits in what
    // is left of y. pos ends as the number of rows whose bottom is at or above y, which is the
    // index of the row containing y. Example with heights 10,20,30 and y=15: slot2=30 does not
    // fit, slot1=10 does, so the result is row 1. A y past the end yields n, which is clamped to
    // the last row.
    size_t pos = 0;
    size_t step = 1;
    while (step * 2 <= n)
        step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step <= n && m_tree[pos + step] <= y) {
            pos += step;
            y -= m_tree[pos];
        }
    }
    return int(std::min(pos, n - 1));
}

int MessageListView::estimate() const
{
    // The mean of measured heights, with integer division. Before anything is measured, the
    // estimate is three font lines plus 12; a 16-pixel font gives 60.
    if (m_measuredCount > 0)
        return int(m_measuredSum / m_measuredCount);
    return fontMetrics().height() * 3 + 12;
}

int MessageListView::rowHeight(int row) const
{
    return row >= 0 && size_t(row) < m_heights.size() ? m_heights[size_t(row)] : 0;
}

bool MessageListView::isRowMeasured(int row) const
{
    return row >= 0 && size_t(row) < m_measured.size() && m_measured[size_t(row)];
}

int MessageListView::measuredRowCount() const { return m_measuredCount; }

QStyleOptionViewItem MessageListView::rowOption(int row, const QRect &rect) const
{
    QStyleOptionViewItem option;
    // initFrom copies the widget's state, then focus and hover are cleared so the view decides
    // them: focus goes only to the current row while the view has focus, and hover is never set
    // here.
    option.initFrom(this);
    option.state &= ~QStyle::State_HasFocus;
    option.state &= ~QStyle::State_MouseOver;
    if (m_current.isValid() && m_current.row() == row && hasFocus())
        option.state |= QStyle::State_HasFocus;
    if (isActiveWindow())
        option.state |= QStyle::State_Active;
    option.rect = rect;
    option.widget = this;
    option.font = font();
    option.features = QStyleOptionViewItem::WrapText;
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return option;
}

int MessageListView::ensureMeasured(int row)
{
    // The row must be in range. A measured row returns its cached height without asking the
    // delegate.
    if (m_measured[size_t(row)])
        return m_heights[size_t(row)];
    int h = fontMetrics().height();
    if (m_delegate && m_model) {
        // The zero-height rect at the viewport's width makes the delegate wrap to that width.
        const QStyleOptionViewItem option = rowOption(row, QRect(0, 0, m_width, 0));
        h = m_delegate->sizeHint(option, m_model->index(row, 0)).height();
    }
    // Keeping each height at least 1 keeps normalizeAnchor's bound of h - 1 non-negative.
    h = std::max(h, 1);
    setHeight(row, h);
    m_measured[size_t(row)] = true;
    // The count and sum feed estimate().
    ++m_measuredCount;
    m_measuredSum += h;
    return h;
}

void MessageListView::markAllStale()
{
    // The heights stay as the estimates until each row is measured again.
    std::fill(m_measured.begin(), m_measured.end(), false);
    // With the counts zeroed, estimate() falls back to the font formula until rows are measured
    // again.
    m_measuredCount = 0;
    m_measuredSum = 0;
}

// --- layout ----------------------------------------------------------------------

void MessageListView::layoutNow()
{
    // Showing or hiding the scroll bar resizes the viewport from inside a pass.
    if (m_inLayout) {
        // A nested call, such as a resize triggered by the scroll bar appearing, only asks the
        // outer loop for another pass. The cap of three passes bounds a bar that keeps showing and
        // hiding.
        m_layoutAgain = true;
        return;
    }
    m_inLayout = true;
    for (int pass = 0; pass < 3; ++pass) {
        m_layoutAgain = false;
        layoutPass();
        if (!m_layoutAgain)
            break;
    }
    m_inLayout = false;
    // syncScrollBar only records a move; the signal is sent once, after the outermost layout has
    // settled.
    if (m_scrolledPending) {
        m_scrolledPending = false;
        emit scrolled(false);
    }
}

void MessageListView::layoutPass()
{
    const int n = int(m_heights.size());
    const int width = viewport()->width();
    // Wrapped text changes height with width, so a new width invalidates every measurement.
    if (width != m_width) {
        m_width = width;
        markAllStale();
    }
    const int vh = viewport()->height();
    if (n == 0) {
        m_topRow = 0;
        m_topOffset = 0;
        syncScrollBar();
        return;
    }
    if (!m_pinned) {
        normalizeAnchor();
        // Fill the viewport from the anchor; an end reached with room to spare means
        // the view is at its bottom.
        qint64 y = m_heights[size_t(m_topRow)] - m_topOffset;
        int r = m_topRow + 1;
        while (y < vh && r < n)
            y += ensureMeasured(r++);
        if (y < vh)
            m_pinned = true;
    }
    if (m_pinned) {
        // Works upward from the last row until the rows cover the viewport. Example: viewport 100,
        // last rows 30, 50 and 40 high gives 70, 20, then -20; the anchor is the 40-pixel row with
        // 20 pixels above the top.
        qint64 y = vh;
        int r = n - 1;
        for (; r >= 0; --r) {
            y -= ensureMeasured(r);
            if (y <= 0)
                break;
        }
        // When every row together is shorter than the viewport, the content starts at the top,
        // with space left below it.
        if (r < 0) {
            m_topRow = 0;
            m_topOffset = 0;
        } else {
            m_topRow = r;
            m_topOffset = int(-y);
        }
    }
    syncScrollBar();
}

void MessageListView::normalizeAnchor()
{
    const int n = int(m_heights.size());
    // Only called with at least one row. It brings the offset into [0, height of top row) by
    // moving the anchor across rows and measuring each one. Example: row 5 with offset -30 and row
    // 4 50 high becomes row 4 with offset 20. It stops at row 0 and at the last row.
    m_topRow = std::clamp(m_topRow, 0, n - 1);
    while (m_topOffset < 0) {
        if (m_topRow == 0) {
            m_topOffset = 0;
            break;
        }
        --m_topRow;
        m_topOffset += ensureMeasured(m_topRow);
    }
    int h = ensureMeasured(m_topRow);
    while (m_topOffset >= h && m_topRow < n - 1) {
        m_topOffset -= h;
        ++m_topRow;
        h = ensureMeasured(m_topRow);
    }
    // At the last row, an offset past its end is cut to its last pixel.
    m_topOffset = std::min(m_topOffset, h - 1);
}

void MessageListView::syncScrollBar()
{
    const int vh = viewport()->height();
    const qint64 total = totalHeight();
    // Heights are summed in 64 bits, but the bar takes int, so its range is clamped. Its value
    // comes from estimates for unmeasured rows and can shift as rows get measured.
    const int maximum = int(std::clamp<qint64>(total - vh, 0, std::numeric_limits<int>::max()));
    const int value = int(std::clamp<qint64>(topOf(m_topRow) + m_topOffset, 0, maximum));
    QScrollBar *bar = verticalScrollBar();
    const bool moved = value != m_lastValue || maximum != bar->maximum();
    // Makes scrollContentsBy ignore the value this function sets, since the anchor already matches
    // it.
    m_syncing = true;
    bar->setPageStep(std::max(1, vh));
    bar->setRange(0, maximum);
    bar->setValue(value);
    // The last value pushed lets scrollContentsBy tell how far a user move went.
    m_lastValue = value;
    m_syncing = false;
    if (moved)
        m_scrolledPending = true;
}

void MessageListView::doItemsLayout()
{
    layoutNow();
    viewport()->update();
}

int MessageListView::distanceFromBottom()
{
    layoutNow();
    if (m_pinned)
        return 0;
    // Pixels of content below the viewport; zero while pinned.
    const qint64 d = totalHeight() - viewport()->height() - (topOf(m_topRow) + m_topOffset);
    return int(std::clamp<qint64>(d, 0, std::numeric_limits<int>::max()));
}

QRect MessageListView::visualRect(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != m_model || size_t(index.row()) >= m_heights.size())
        return {};
    layoutNow();
    const qint64 y = topOf(index.row()) - (topOf(m_topRow) + m_topOffset);
    // The offset is clamped to ±2^30, so a row far from the viewport still fits an int rectangle.
    return QRect(0, int(std::clamp<qint64>(y, -(1 << 30), 1 << 30)), viewport()->width(),
                 m_heights[size_t(index.row())]);
}

QModelIndex MessageListView::indexAt(const QPoint &pos)
{
    if (!m_model || m_heights.empty())
        return {};
    layoutNow();
    // pos.y() is converted to a content offset; points outside the viewport's width or the content
    // are not on a row.
    const qint64 y = topOf(m_topRow) + m_topOffset + pos.y();
    if (pos.x() < 0 || pos.x() >= viewport()->width() || y < 0 || y >= totalHeight())
        return {};
    return m_model->index(rowAtOffset(y), 0);
}

int MessageListView::firstVisibleRow()
{
    if (m_heights.empty())
        return -1;
    layoutNow();
    return m_topRow;
}

int MessageListView::lastVisibleRow()
{
    if (m_heights.empty())
        return -1;
    layoutNow();
    // The viewport's last pixel row, clamped to the content's last pixel when the content is
    // shorter.
    const qint64 bottom = topOf(m_topRow) + m_topOffset + viewport()->height() - 1;
    return rowAtOffset(std::min(bottom, totalHeight() - 1));
}

// --- scrolling -------------------------------------------------------------------

bool MessageListView::isAnimating() const { return m_animation->state() == QAbstractAnimation::Running; }

void MessageListView::stopAnimation()
{
    if (!isAnimating())
        return;
    // The targets are cleared with the stop, so a stopped glide leaves no landing to perform.
    m_animatingToBottom = false;
    m_animationTarget = QPersistentModelIndex();
    m_animation->stop();
}

void MessageListView::animateBy(qint64 distance, bool toBottom)
{
    // Runs from 0 to `distance`; the valueChanged handler turns each value into a step.
    m_animatedSoFar = 0;
    m_animatingToBottom = toBottom;
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(double(distance));
    m_animation->start();
}

void MessageListView::scrollBy(int dy)
{
    stopAnimation();
    if (dy == 0)
        return;
    // Settles the anchor before adding dy. Unpinning keeps a pinned layout from discarding the
    // offset, and the second layout normalizes it, pinning again if the end is reached.
    layoutNow();
    m_pinned = false;
    m_topOffset += dy;
    layoutNow();
    viewport()->update();
    emit scrolled(true);
}

void MessageListView::scrollToBottom(bool animated)
{
    layoutNow();
    const int vh = viewport()->height();
    const int distance = distanceFromBottom();
    // There is no animation when the view is already at the bottom or when animationsDisabled()
    // holds.
    if (animated && distance > 0 && !animationsDisabled()) {
        stopAnimation();
        // Example: with a 600-pixel viewport and 5000 pixels to go, the view jumps to the bottom
        // anchor, then to 900 above it, and glides the last 900.
        if (distance > kGlideViewports * vh) {
            // Start the glide a viewport and a half above the end.
            m_pinned = true;
            layoutNow();
            m_pinned = false;
            m_topOffset -= vh * 3 / 2;
            layoutNow();
            animateBy(distanceFromBottom(), true);
        } else {
            animateBy(distance, true);
        }
        return;
    }
    stopAnimation();
    // Pinning alone makes layout place the last row at the bottom.
    m_pinned = true;
    layoutNow();
    viewport()->update();
}

void MessageListView::scrollTo(const QModelIndex &index, ScrollHint hint, bool animated)
{
    // Indexes from another model, or past the known rows, are ignored.
    if (!index.isValid() || index.model() != m_model || size_t(index.row()) >= m_heights.size())
        return;
    layoutNow();
    const int row = index.row();
    const int vh = viewport()->height();
    // Measured now, so the hint math uses the row's real height rather than an estimate.
    const int h = ensureMeasured(row);
    if (hint == EnsureVisible) {
        const QRect r = visualRect(index);
        if (r.top() >= 0 && r.bottom() < vh)
            return;
        // A row above the viewport or taller than it goes to the top; a row below goes to the
        // bottom.
        hint = r.top() < 0 || h > vh ? PositionAtTop : PositionAtBottom;
    }
    int offset = 0; // where the viewport's top lies relative to the row's top
    switch (hint) {
    case PositionAtTop:
    case EnsureVisible:
        offset = 0;
        break;
    case PositionAtBottom:
        // Negative for rows shorter than the viewport. Example: a row 100 high in a 600-pixel
        // viewport gives -500, which normalizeAnchor turns into an earlier anchor row.
        offset = h - vh;
        break;
    case PositionAtCenter:
        // Example: a row 100 high in a 600-pixel viewport gives -250, leaving 250 pixels above it.
        offset = -(vh - h) / 2;
        break;
    }
    if (animated && !animationsDisabled()) {
        stopAnimation();
        const qint64 from = topOf(m_topRow) + m_topOffset;
        qint64 distance = topOf(row) + offset - from;
        // Example: 8000 pixels down with a 600-pixel viewport puts the anchor 900 above the target
        // and glides those 900. The distance is recomputed after layout because layout may clamp
        // or remeasure.
        if (std::abs(distance) > qint64(kGlideViewports) * vh) {
            // Jump to a viewport and a half before the target and glide the rest.
            const int lead = distance > 0 ? -vh * 3 / 2 : vh * 3 / 2;
            m_pinned = false;
            m_topRow = row;
            m_topOffset = offset + lead;
            layoutNow();
            distance = topOf(row) + offset - (topOf(m_topRow) + m_topOffset);
        }
        // Kept for the finished handler, which lands on it exactly.
        m_animationTarget = index;
        m_animationHint = hint;
        animateBy(distance, false);
        return;
    }
    stopAnimation();
    m_pinned = false;
    m_topRow = row;
    m_topOffset = offset;
    layoutNow();
    viewport()->update();
    emit scrolled(false);
}

void MessageListView::scrollContentsBy(int, int)
{
    if (m_syncing) {
        viewport()->update();
        return;
    }
    // The scroll bar moved (dragged, clicked or set): small moves go from the
    // present row so they are exact; large ones go to the row at that offset.
    stopAnimation();
    QScrollBar *bar = verticalScrollBar();
    const int value = bar->value();
    const int delta = value - m_lastValue;
    m_pinned = false;
    // Example: with a 600-pixel viewport, a move of up to 1200 adds to the offset; a larger drag
    // maps the value through the row tree.
    if (std::abs(delta) <= 2 * std::max(1, viewport()->height())) {
        m_topOffset += delta;
    } else {
        // rowAtOffset returns -1 with no rows, hence the max with 0.
        m_topRow = std::max(0, rowAtOffset(value));
        m_topOffset = int(value - topOf(m_topRow));
    }
    // A bar at its maximum pins the view, so layout keeps it at the end.
    if (value >= bar->maximum())
        m_pinned = true;
    layoutNow();
    viewport()->update();
    emit scrolled(true);
}

void MessageListView::wheelEvent(QWheelEvent *event)
{
    int dy = 0;
    // Pixel deltas from precise devices are used as they are. Otherwise 120 angle units make one
    // notch, so with three wheel lines a notch is 72 pixels. The sign is flipped so that rolling
    // away scrolls up.
    if (!event->pixelDelta().isNull())
        dy = -event->pixelDelta().y();
    else
        dy = -event->angleDelta().y() * QApplication::wheelScrollLines() * kScrollStep / 120;
    if (dy == 0) {
        // Ignored, so an unused wheel event can go to the parent.
        event->ignore();
        return;
    }
    scrollBy(dy);
    event->accept();
}

// --- current row and keys --------------------------------------------------------

QModelIndex MessageListView::currentIndex() const { return m_current; }

void MessageListView::setCurrentIndex(const QModelIndex &index)
{
    const QModelIndex previous = m_current;
    if (previous == index)
        return;
    // An index from another model clears the current row.
    m_current = index.isValid() && index.model() == m_model ? QPersistentModelIndex(index) : QPersistentModelIndex();
    // Only the old and new rows are repainted.
    if (previous.isValid())
        viewport()->update(visualRect(previous));
    if (m_current.isValid()) {
        viewport()->update(visualRect(m_current));
        // Assistive technology is told of the new focus only while the view holds focus.
        if (hasFocus()) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(m_current.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    emit currentChanged(m_current);
}

void MessageListView::moveCurrent(int row)
{
    if (!m_model || m_heights.empty())
        return;
    // Moving to the last row scrolls to the bottom, which pins the view rather than just showing
    // the row.
    row = std::clamp(row, 0, int(m_heights.size()) - 1);
    const QModelIndex index = m_model->index(row, 0);
    setCurrentIndex(index);
    if (row == int(m_heights.size()) - 1)
        scrollToBottom(false);
    else
        scrollTo(index, EnsureVisible, false);
    emit scrolled(true);
}

void MessageListView::keyPressEvent(QKeyEvent *event)
{
    // The Menu key and Shift+F10 open the row menu at the centre of the current row.
    const bool menuKey =
        event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && m_current.isValid()) {
        const QModelIndex current = m_current;
        emit rowMenuRequested(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
        event->accept();
        return;
    }
    const int n = int(m_heights.size());
    // Keys with Ctrl, Alt or Meta, and every key on an empty list, go to the base class.
    if (n == 0 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int current = m_current.isValid() ? m_current.row() : -1;
    const int vh = viewport()->height();
    switch (event->key()) {
    case Qt::Key_Up:
        // Without a current row, Up and Down first select the last visible row rather than moving
        // from it.
        moveCurrent(current < 0 ? lastVisibleRow() : current - 1);
        break;
    case Qt::Key_Down:
        moveCurrent(current < 0 ? lastVisibleRow() : current + 1);
        break;
    case Qt::Key_PageUp: {
        const int from = current < 0 ? lastVisibleRow() : current;
        // Aims for the row that lies a viewport above the bottom of `from`. If that does not move
        // up, as with a row taller than the viewport, it steps one row. moveCurrent clamps the
        // result.
        int row = rowAtOffset(std::max<qint64>(0, topOf(from) - vh + rowHeight(from)));
        moveCurrent(row >= from ? from - 1 : row);
        break;
    }
    case Qt::Key_PageDown: {
        const int from = current < 0 ? firstVisibleRow() : current;
        // Aims for the row a viewport below the top of `from`, and moves at least one row down.
        int row = rowAtOffset(std::min(totalHeight() - 1, topOf(from) + vh));
        moveCurrent(row <= from ? from + 1 : row);
        break;
    }
    case Qt::Key_Home:
        moveCurrent(0);
        break;
    case Qt::Key_End:
        moveCurrent(n - 1);
        break;
    default:
        // Other keys on the current row (Space, Enter) go to the delegate, as clicks
        // do: they reach the row's painted controls from the keyboard.
        if (m_current.isValid() && m_delegate && m_model) {
            // The delegate gets the key with the row's on-screen rect, as it would for a click on
            // that rect.
            const QStyleOptionViewItem option = rowOption(m_current.row(), visualRect(m_current));
            if (m_delegate->editorEvent(event, m_model, option, m_current)) {
                event->accept();
                return;
            }
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MessageListView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (!m_current.isValid() && m_model && !m_heights.empty()) {
        // Arriving by keyboard starts at the newest row in view.
        const int row = lastVisibleRow();
        if (row >= 0)
            setCurrentIndex(m_model->index(row, 0));
    } else if (m_current.isValid()) {
        // An existing current row is announced as the focus again.
        QAccessibleEvent a11y(this, QAccessible::Focus);
        a11y.setChild(m_current.row());
        QAccessible::updateAccessibility(&a11y);
    }
    viewport()->update();
}

void MessageListView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void MessageListView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A new font or style changes line heights, so every row is measured again.
        markAllStale();
        layoutNow();
        viewport()->update();
    }
}

// --- painting and input ----------------------------------------------------------

void MessageListView::paintEvent(QPaintEvent *event)
{
    // Layout first, so painting starts from a settled anchor.
    layoutNow();
    if (!m_model || !m_delegate || m_heights.empty())
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int vh = viewport()->height();
    const int n = int(m_heights.size());
    // The option is built once; only its rect and focus flag change per row.
    QStyleOptionViewItem option = rowOption(-1, QRect());
    const bool focused = hasFocus();
    int y = -m_topOffset;
    // Rows from the anchor are measured as they are drawn, until the viewport is filled.
    for (int row = m_topRow; row < n && y < vh; ++row) {
        const int h = ensureMeasured(row);
        const QRect rect(0, y, m_width, h);
        // Rows outside the repaint area are skipped, but their heights still advance y.
        if (rect.intersects(area)) {
            option.rect = rect;
            option.state &= ~QStyle::State_HasFocus;
            if (focused && m_current.isValid() && m_current.row() == row)
                option.state |= QStyle::State_HasFocus;
            m_delegate->paint(&painter, option, m_model->index(row, 0));
        }
        y += h;
    }
}

void MessageListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutNow();
    viewport()->update();
}

bool MessageListView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ContextMenu: {
        auto *e = static_cast<QContextMenuEvent *>(event);
        const QModelIndex index = indexAt(e->pos());
        // A context menu away from any row is still consumed, and no menu is requested.
        if (index.isValid())
            emit rowMenuRequested(index.row(), e->globalPos());
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        const QModelIndex index = indexAt(e->position().toPoint());
        // A press stops any glide, takes focus and makes the row under it current, all before the
        // delegate sees the press.
        if (event->type() == QEvent::MouseButtonPress) {
            stopAnimation();
            if (focusPolicy() != Qt::NoFocus)
                setFocus(Qt::MouseFocusReason);
            if (index.isValid())
                setCurrentIndex(index);
        }
        // The delegate gets presses, releases, double clicks and moves, including hover moves,
        // with the row's rect.
        if (index.isValid() && m_delegate && m_model) {
            const QStyleOptionViewItem option = rowOption(index.row(), visualRect(index));
            if (m_delegate->editorEvent(event, m_model, option, index))
                return true;
        }
        if (event->type() != QEvent::MouseMove) {
            // Clicks on the list are the list's, whether a row took them or not.
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::ToolTip: {
        auto *e = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(e->pos());
        // The tooltip is hidden over empty space.
        if (!index.isValid()) {
            QToolTip::hideText();
            return true;
        }
        const QRect rect = visualRect(index);
        // The delegate may answer for a part of the row first; otherwise the row's ToolTipRole
        // text is shown. Passing the row rect hides the tip once the cursor leaves that row.
        if (m_delegate && m_delegate->helpEvent(e, nullptr, rowOption(index.row(), rect), index))
            return true;
        const QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPos(), tip, viewport(), rect);
        return true;
    }
    case QEvent::Resize:
        // The viewport is laid out again as soon as it is resized, before the base class handles
        // the event.
        layoutNow();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// --- model changes ---------------------------------------------------------------

void MessageListView::onRowsInserted(const QModelIndex &parent, int first, int last)
{
    // Only top-level rows are listed; children of rows are ignored.
    if (parent.isValid())
        return;
    const int count = last - first + 1;
    const bool hadRows = !m_heights.empty();
    // Where the row now at `first` is drawn, when that is on screen.
    const qint64 atFirst = hadRows && size_t(first) < m_heights.size() ? topOf(first) - topOf(m_topRow) - m_topOffset
                                                                       : std::numeric_limits<qint64>::max();
    const int h = estimate();
    // New rows take the current estimate until they are measured.
    m_heights.insert(m_heights.begin() + first, size_t(count), h);
    m_measured.insert(m_measured.begin() + first, size_t(count), false);
    rebuildTree();
    if (hadRows && first <= m_topRow) {
        // Rows above the one at the top push the content down by their height,
        // which the anchor absorbs: what is on screen stays where it was.
        m_topRow += count;
    } else if (!m_pinned && atFirst > 0 && atFirst < viewport()->height()) {
        // Rows inserted within the screen (an older page under a leading row) keep
        // the rows after them in place and push those before them up.
        m_topRow = first + count;
        m_topOffset = int(-atFirst);
    }
    forgetAccessibleRows(this);
    layoutNow();
    viewport()->update();
}

void MessageListView::onRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (parent.isValid())
        return;
    // Measured heights leave the count and sum before they are erased.
    for (int r = first; r <= last; ++r)
        if (m_measured[size_t(r)]) {
            --m_measuredCount;
            m_measuredSum -= m_heights[size_t(r)];
        }
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + last + 1);
    m_measured.erase(m_measured.begin() + first, m_measured.begin() + last + 1);
    rebuildTree();
    const int count = last - first + 1;
    if (m_topRow > last) {
        m_topRow -= count;
    } else if (m_topRow >= first) {
        // An anchor inside the removed block moves to the row that now follows the gap, at its
        // top.
        m_topRow = first;
        m_topOffset = 0;
    }
    forgetAccessibleRows(this);
    layoutNow();
    viewport()->update();
}

void MessageListView::onRowsMoved()
{
    // Rows changed places: their heights are measured again; the position holds.
    const int n = m_model ? m_model->rowCount() : 0;
    // estimate() is taken before the counts are zeroed, so the previous average is used. The
    // anchor keeps its row number, which may now hold a different row.
    m_heights.assign(size_t(n), estimate());
    m_measured.assign(size_t(n), false);
    m_measuredCount = 0;
    m_measuredSum = 0;
    rebuildTree();
    forgetAccessibleRows(this);
    layoutNow();
    viewport()->update();
}

void MessageListView::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!topLeft.isValid() || topLeft.parent().isValid())
        return;
    const int first = std::max(0, topLeft.row());
    // The range is clamped to the known rows.
    const int last = std::min(bottomRight.row(), int(m_heights.size()) - 1);
    // A changed row may have a new height: it keeps the old one as its estimate
    // until it is measured again (now when on screen, else when it comes into view).
    for (int r = first; r <= last; ++r)
        if (m_measured[size_t(r)]) {
            m_measured[size_t(r)] = false;
            --m_measuredCount;
            m_measuredSum -= m_heights[size_t(r)];
        }
    layoutNow();
    viewport()->update();
}

void MessageListView::onReset()
{
    stopAnimation();
    const int n = m_model ? m_model->rowCount() : 0;
    m_measuredCount = 0;
    m_measuredSum = 0;
    // The counts are zeroed first, so the estimate here comes from the font formula.
    m_heights.assign(size_t(n), estimate());
    m_measured.assign(size_t(n), false);
    rebuildTree();
    // The view returns to the first row. A pin set by setModel still wins at layout, which then
    // shows the last rows.
    m_topRow = 0;
    m_topOffset = 0;
    forgetAccessibleRows(this);
    layoutNow();
    viewport()->update();
}

void MessageListView::onSizeHintChanged(const QModelIndex &index)
{
    // A size-hint change from the delegate is handled as a data change on that row.
    if (index.isValid() && index.model() == m_model)
        onDataChanged(index, index);
}

} // namespace velto
