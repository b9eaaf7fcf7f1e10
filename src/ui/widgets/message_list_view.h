#pragma once
// A vertical list of painted rows for very long conversations. A QListView asks
// every row for its size whenever it lays out; this view measures only the rows it
// shows and keeps their heights per width, standing in an estimate for rows it has
// not measured yet. Its position is kept as a row and an offset into it, so rows
// measured, inserted or removed above what is on screen never move it.
//
// It works with any QAbstractItemModel (a flat list: rows of the root) and any
// QAbstractItemDelegate through their standard contracts: sizeHint and paint with
// the row's rectangle, editorEvent for mouse input on the viewport, helpEvent for
// tooltips (its `view` argument is null here; a delegate that declines leaves the
// row's Qt::ToolTipRole to show), sizeHintChanged to measure a row again.
#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QPersistentModelIndex>
#include <QPointer>
#include <vector>

class QStyleOptionViewItem;
class QVariantAnimation;

namespace velto {

class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum ScrollHint { EnsureVisible, PositionAtTop, PositionAtBottom, PositionAtCenter };

    explicit MessageListView(QWidget *parent = nullptr);
    ~MessageListView() override;

    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    void setItemDelegate(QAbstractItemDelegate *delegate);
    QAbstractItemDelegate *itemDelegate() const { return m_delegate; }

    QModelIndex currentIndex() const;
    // Makes `index` current; with the view focused, assistive technology hears of it.
    void setCurrentIndex(const QModelIndex &index);
    // The row's rectangle in viewport coordinates (rows out of view lie above or
    // below it, at their estimated places); empty for an invalid index.
    QRect visualRect(const QModelIndex &index);
    // The row under `pos` (viewport coordinates); invalid where there is none.
    QModelIndex indexAt(const QPoint &pos);
    // The first and last rows at least partly on screen (-1 without rows).
    int firstVisibleRow();
    int lastVisibleRow();

    // Brings the row into view; `animated` glides there unless motion is reduced.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible, bool animated = false);
    // To the end, where the view then stays as rows are added or grow.
    void scrollToBottom(bool animated = false);
    void scrollBy(int dy);
    // Pixels between the view's bottom and the end of its rows (estimates included).
    int distanceFromBottom();
    // Whether the view follows the end (it was scrolled there and not away since).
    bool isPinnedToBottom() const { return m_pinned; }
    bool isAnimating() const;
    bool isAnimatingToBottom() const { return isAnimating() && m_animatingToBottom; }
    // Lays out what is on screen now (otherwise done before painting).
    void doItemsLayout();

    // The height the view holds for a row (measured or estimated) and whether it was
    // measured at the present width.
    int rowHeight(int row) const;
    bool isRowMeasured(int row) const;
    int measuredRowCount() const;

signals:
    // The position changed; `byUser` when wheel, keys or scroll bar moved it rather
    // than the view's own layout.
    void scrolled(bool byUser);
    void currentChanged(const QModelIndex &current);
    // A row's menu was asked for: a right click (or long press) on it, or the Menu key
    // or Shift+F10 on the current row. `globalPos` is where the menu belongs.
    void rowMenuRequested(int row, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;

private:
    // Row heights with sums over them (a Fenwick tree) for row tops in O(log n).
    void rebuildTree();
    void setHeight(int row, int height);
    qint64 topOf(int row) const;
    qint64 totalHeight() const;
    int rowAtOffset(qint64 y) const;
    // Measures the row at the present width unless it was.
    int ensureMeasured(int row);
    int estimate() const;
    QStyleOptionViewItem rowOption(int row, const QRect &rect) const;

    void layoutNow();
    void layoutPass();
    void normalizeAnchor();
    void syncScrollBar();
    void markAllStale();
    void stopAnimation();
    void animateBy(qint64 distance, bool toBottom);
    void moveCurrent(int row);

    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onRowsMoved();
    void onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void onReset();
    void onSizeHintChanged(const QModelIndex &index);

    QPointer<QAbstractItemModel> m_model;
    QPointer<QAbstractItemDelegate> m_delegate;
    QList<QMetaObject::Connection> m_modelConnections;
    QMetaObject::Connection m_delegateConnection;

    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<qint64> m_tree;
    int m_measuredCount = 0;
    qint64 m_measuredSum = 0;
    int m_width = -1;

    // The position: the row at the viewport's top and how far into it the top is.
    int m_topRow = 0;
    int m_topOffset = 0;
    // Following the end of the rows.
    bool m_pinned = true;
    bool m_syncing = false;
    bool m_inLayout = false;
    bool m_layoutAgain = false;
    bool m_scrolledPending = false;
    int m_lastValue = 0;

    QPersistentModelIndex m_current;
    QPersistentModelIndex m_pressed;
    QVariantAnimation *m_animation = nullptr;
    qint64 m_animatedSoFar = 0;
    bool m_animatingToBottom = false;
    QPersistentModelIndex m_animationTarget;
    ScrollHint m_animationHint = EnsureVisible;
};

} // namespace velto
