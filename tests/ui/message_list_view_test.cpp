// The message list view over a plain model and delegate: heights measured lazily per
// width, the row at the top kept in place, jumps, keys, mouse and accessibility.
#include "ui/widgets/message_list_view.h"
#include "ui/theme/motion_settings.h"
#include "run_task.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Rows as tall as their text wraps at the view's width: 8 pixels a character, 20 a
// line, 10 of padding. It records what the view asks of it.
class WrappingDelegate : public QAbstractItemDelegate {
public:
    static int heightFor(const QString &text, int width)
    {
        const int perLine = std::max(1, width / 8);
        return 10 + 20 * int((text.size() + perLine - 1) / perLine);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        ++measured;
        return QSize(option.rect.width(), heightFor(index.data().toString(), option.rect.width()));
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->drawText(option.rect, index.data().toString());
        if (option.state & QStyle::State_HasFocus)
            focusedRows.append(index.row());
    }
    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        events.append({event->type(), index.row(), option.rect});
        return false;
    }
    struct Seen {
        QEvent::Type type;
        int row;
        QRect rect;
    };
    mutable int measured = 0;
    mutable QList<int> focusedRows;
    QList<Seen> events;
};

QStringList texts(int count, int from = 0)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << QStringLiteral("row %1 ").arg(i) + QString(10 + (i * 37) % 120, QLatin1Char('x'));
    return out;
}

struct Fixture {
    QStringListModel model;
    WrappingDelegate delegate;
    MessageListView view;

    explicit Fixture(int rows, QSize size = QSize(400, 300))
    {
        model.setStringList(texts(rows));
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(size);
        view.show();
        view.activateWindow();
        (void)QTest::qWaitForWindowActive(&view);
        QApplication::processEvents();
    }
    int width() { return view.viewport()->width(); }
    // Whether the painted rows tile the viewport with the heights the delegate gives.
    void expectVisibleRowsExact()
    {
        const int first = view.firstVisibleRow(), last = view.lastVisibleRow();
        ASSERT_GE(first, 0);
        for (int r = first; r <= last; ++r) {
            EXPECT_TRUE(view.isRowMeasured(r)) << r;
            EXPECT_EQ(view.rowHeight(r), WrappingDelegate::heightFor(model.index(r).data().toString(), width())) << r;
            if (r > first) {
                EXPECT_EQ(view.visualRect(model.index(r)).top(), view.visualRect(model.index(r - 1)).bottom() + 1);
            }
        }
    }
};

} // namespace

TEST(MessageListView, MeasuresOnlyWhatItShowsAndMeasuresAgainAtANewWidth)
{
    Fixture f(100000);
    // Opened at the end: the last row sits on the bottom edge, few rows were measured.
    const QModelIndex last = f.model.index(99999);
    EXPECT_EQ(f.view.visualRect(last).bottom(), f.view.viewport()->height() - 1);
    EXPECT_EQ(f.view.distanceFromBottom(), 0);
    EXPECT_LT(f.view.measuredRowCount(), 40);
    f.expectVisibleRowsExact();

    // Narrower: rows wrap more; those on screen are measured again, the end stays put.
    f.view.resize(220, 300);
    QApplication::processEvents();
    EXPECT_EQ(f.view.visualRect(last).bottom(), f.view.viewport()->height() - 1);
    f.expectVisibleRowsExact();
    EXPECT_LT(f.view.measuredRowCount(), 60);

    // Scrolled up by the wheel across unmeasured rows: the move is exact and what
    // comes into view is measured at the new width.
    const QRect before = f.view.visualRect(last);
    for (int i = 0; i < 5; ++i)
        f.view.scrollBy(-100);
    EXPECT_EQ(f.view.visualRect(last).top(), before.top() + 500);
    EXPECT_FALSE(f.view.isPinnedToBottom());
    f.expectVisibleRowsExact();

    // Back to the first width: a row measured there before is measured again.
    f.view.resize(400, 300);
    QApplication::processEvents();
    f.expectVisibleRowsExact();
}

TEST(MessageListView, RowsInsertedRemovedOrGrownAboveDoNotMoveWhatIsOnScreen)
{
    Fixture f(2000);
    const QModelIndex anchor = f.model.index(1500);
    f.view.scrollTo(anchor, MessageListView::PositionAtTop);
    f.view.scrollBy(7);
    const QPersistentModelIndex kept(anchor);
    const int top = f.view.visualRect(kept).top();
    EXPECT_EQ(top, -7);

    // An older page at the top.
    f.model.insertRows(0, 300);
    for (int r = 0; r < 300; ++r)
        f.model.setData(f.model.index(r), texts(1, 5000 + r).first());
    EXPECT_EQ(kept.row(), 1800);
    EXPECT_EQ(f.view.visualRect(kept).top(), top);
    // Rows removed above, and a row above that grows.
    f.model.removeRows(10, 50);
    EXPECT_EQ(f.view.visualRect(kept).top(), top);
    f.model.setData(f.model.index(kept.row() - 3), QString(500, QLatin1Char('y')));
    EXPECT_EQ(f.view.visualRect(kept).top(), top);
    // New rows at the end while scrolled up: nothing moves.
    f.model.insertRows(f.model.rowCount(), 5);
    EXPECT_EQ(f.view.visualRect(kept).top(), top);
    EXPECT_FALSE(f.view.isPinnedToBottom());

    // Scrolling up into the grown row measures it; the content moves by the scroll.
    for (int i = 0; i < 10; ++i)
        f.view.scrollBy(-40);
    EXPECT_EQ(f.view.visualRect(kept).top(), top + 400);
    f.expectVisibleRowsExact();

    // At the very top, a page inserted under a leading row (the conversation's header)
    // leaves the rows after it where they were and pushes the leading row up.
    f.view.scrollTo(f.model.index(0), MessageListView::PositionAtTop);
    const QPersistentModelIndex second(f.model.index(1));
    const int secondTop = f.view.visualRect(second).top();
    EXPECT_GT(secondTop, 0);
    f.model.insertRows(1, 40);
    EXPECT_EQ(second.row(), 41);
    EXPECT_EQ(f.view.visualRect(second).top(), secondTop);
    EXPECT_LT(f.view.visualRect(f.model.index(0)).top(), 0);

    // At the end, new rows follow: the last is on the bottom edge.
    f.view.scrollToBottom();
    f.model.insertRows(f.model.rowCount(), 3);
    EXPECT_EQ(f.view.visualRect(f.model.index(f.model.rowCount() - 1)).bottom(), f.view.viewport()->height() - 1);
    // A row at the end that grows keeps the end in view.
    f.model.setData(f.model.index(f.model.rowCount() - 1), QString(300, QLatin1Char('z')));
    EXPECT_EQ(f.view.visualRect(f.model.index(f.model.rowCount() - 1)).bottom(), f.view.viewport()->height() - 1);
}

TEST(MessageListView, JumpsLandTheRowInViewWithOrWithoutMotion)
{
    Fixture f(100000);
    const bool motionOff = animationsDisabled();
    const auto centred = [&](int row) {
        const QRect r = f.view.visualRect(f.model.index(row));
        const int vh = f.view.viewport()->height();
        return r.top() >= 0 && r.bottom() < vh && std::abs(r.center().y() - vh / 2) <= 1;
    };

    setAnimationsDisabled(true);
    f.view.scrollTo(f.model.index(10000), MessageListView::PositionAtCenter, true);
    EXPECT_FALSE(f.view.isAnimating());
    EXPECT_TRUE(centred(10000));
    f.expectVisibleRowsExact();

    setAnimationsDisabled(false);
    f.view.scrollTo(f.model.index(90000), MessageListView::PositionAtCenter, true);
    EXPECT_TRUE(f.view.isAnimating());
    ASSERT_TRUE(runUntil([&] { return !f.view.isAnimating(); }, 3000));
    EXPECT_TRUE(centred(90000));
    f.view.scrollToBottom(true);
    EXPECT_TRUE(f.view.isAnimatingToBottom());
    ASSERT_TRUE(runUntil([&] { return !f.view.isAnimating(); }, 3000));
    EXPECT_EQ(f.view.distanceFromBottom(), 0);
    EXPECT_TRUE(f.view.isPinnedToBottom());
    setAnimationsDisabled(motionOff);

    // A jump near the top stops at the top; one to the last row ends at the bottom.
    f.view.scrollTo(f.model.index(0), MessageListView::PositionAtCenter);
    EXPECT_EQ(f.view.visualRect(f.model.index(0)).top(), 0);
    EXPECT_EQ(f.view.verticalScrollBar()->value(), 0);
}

// Keys move the current row and keep it in view; the current row is painted with the
// focus state; the Menu key and Shift+F10 reach an event filter (the screen opens the
// row's menu there) with a current row whose rectangle is on screen.
TEST(MessageListView, KeysMoveTheCurrentRowAndTheMenuKeyReachesTheScreen)
{
    Fixture f(500);
    f.view.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(f.view.currentIndex().isValid()); // focus starts at the newest row in view
    EXPECT_EQ(f.view.currentIndex().row(), f.view.lastVisibleRow());
    const auto inView = [&] {
        const QRect r = f.view.visualRect(f.view.currentIndex());
        return r.top() >= 0 && r.bottom() < f.view.viewport()->height();
    };
    struct Step {
        Qt::Key key;
        std::function<bool(int before, int after)> check;
    };
    const QList<Step> steps = {
        {Qt::Key_Up, [](int b, int a) { return a == b - 1; }},
        {Qt::Key_Down, [](int b, int a) { return a == b + 1; }},
        {Qt::Key_PageUp, [](int b, int a) { return a < b - 1; }},
        {Qt::Key_PageDown, [](int b, int a) { return a > b + 1; }},
        {Qt::Key_Home, [](int, int a) { return a == 0; }},
        {Qt::Key_Up, [](int, int a) { return a == 0; }},
        {Qt::Key_End, [](int, int a) { return a == 499; }},
        {Qt::Key_Down, [](int, int a) { return a == 499; }},
    };
    for (const Step &s : steps) {
        const int before = f.view.currentIndex().row();
        QTest::keyClick(&f.view, s.key);
        const int after = f.view.currentIndex().row();
        EXPECT_TRUE(s.check(before, after)) << s.key << ": " << before << " -> " << after;
        EXPECT_TRUE(inView()) << s.key;
    }
    EXPECT_TRUE(f.view.isPinnedToBottom());
    QTest::keyClick(&f.view, Qt::Key_Up);
    f.delegate.focusedRows.clear();
    f.view.grab();
    EXPECT_EQ(f.delegate.focusedRows, QList<int>{498});

    // The Menu key and Shift+F10 ask for the current row's menu, at a point on screen;
    // a right click asks for the row under it, and one below the rows for none.
    QList<QPair<int, bool>> opened; // row, point inside the viewport
    QObject::connect(&f.view, &MessageListView::rowMenuRequested, [&](int row, const QPoint &at) {
        opened.append({row, f.view.viewport()->rect().contains(f.view.viewport()->mapFromGlobal(at))});
    });
    QTest::keyClick(&f.view, Qt::Key_Menu);
    QTest::keyClick(&f.view, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&f.view, Qt::Key_F10); // plain F10 is not the menu key
    const int target = f.view.lastVisibleRow() - 1;
    const QRect row = f.view.visualRect(f.model.index(target));
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, row.center(), f.view.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(f.view.viewport(), &onRow);
    EXPECT_EQ(opened, (QList<QPair<int, bool>>{{498, true}, {498, true}, {target, true}}));
}

TEST(MessageListView, MouseGoesToTheDelegateAndRowsSpeakToAssistiveTechnology)
{
    Fixture f(300);
    const QModelIndex target = f.model.index(f.view.lastVisibleRow() - 1);
    const QRect rect = f.view.visualRect(target);
    QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(f.view.viewport(), Qt::LeftButton, {}, rect.center());
    QList<QEvent::Type> types;
    for (const auto &e : f.delegate.events) {
        if (e.type == QEvent::MouseMove)
            continue;
        types << e.type;
        EXPECT_EQ(e.row, target.row());
        EXPECT_EQ(e.rect, rect);
    }
    ASSERT_GE(types.size(), 3);
    EXPECT_EQ(types.mid(0, 2), (QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
    EXPECT_TRUE(types.contains(QEvent::MouseButtonDblClick));
    EXPECT_EQ(f.view.currentIndex(), target);
    // Space on the current row goes to the delegate too: the keyboard path to a
    // row's painted controls.
    f.delegate.events.clear();
    QTest::keyClick(&f.view, Qt::Key_Space);
    ASSERT_EQ(f.delegate.events.size(), 1);
    EXPECT_EQ(f.delegate.events[0].type, QEvent::KeyPress);
    EXPECT_EQ(f.delegate.events[0].row, target.row());

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&f.view);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 300);
    QAccessibleInterface *row = list->child(target.row());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), target.data().toString());
    EXPECT_EQ(list->indexOfChild(row), target.row());
    EXPECT_EQ(row->parent(), list);
    EXPECT_TRUE(row->state().selected);
    EXPECT_FALSE(row->state().invisible);
    EXPECT_TRUE(list->child(0)->state().invisible);
    const QPoint global = f.view.viewport()->mapToGlobal(rect.center());
    EXPECT_EQ(list->childAt(global.x(), global.y()), row);
    EXPECT_EQ(row->rect().center(), global);

    // Rows inserted above: the children are made again and say the right text.
    const QPersistentModelIndex kept(target);
    f.model.insertRows(0, 2);
    f.model.setData(f.model.index(0), QStringLiteral("새 행"));
    EXPECT_EQ(list->childCount(), 302);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("새 행"));
    EXPECT_EQ(kept.row(), target.row() + 2);
    EXPECT_EQ(list->child(kept.row())->text(QAccessible::Name), kept.data().toString());

    // A change of the current row with the list focused is a focus event for that row.
    static QList<int> focusedChildren;
    focusedChildren.clear();
    QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
        if (event->type() == QAccessible::Focus)
            focusedChildren.append(event->child());
    });
    QAccessible::setActive(true);
    f.view.setFocus();
    QApplication::processEvents();
    focusedChildren.clear();
    QTest::keyClick(&f.view, Qt::Key_Up);
    const bool active = QAccessible::isActive();
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(false);
    if (active) {
        EXPECT_EQ(focusedChildren, QList<int>{f.view.currentIndex().row()});
    }
}

// The conversation rows through the real delegate: messages of every length and both
