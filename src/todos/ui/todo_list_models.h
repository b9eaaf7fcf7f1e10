#pragma once
// The models and painted rows of the to-do panel: the outline (with the to-dos it
// cannot place below it, under a header) and one board column. A reload repaints
// the rows that changed and inserts or removes a run of rows that came or went, so
// a status changed elsewhere reaches the view without a reset.
#include "todos/todo_outline.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QListView;
class QPainter;

namespace velto {

class TodoOutlineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Node, Header, LeftOut };
    struct Row {
        Kind kind = Kind::Node;
        WorkTodo todo;
        int depth = 0;
        bool operator==(const Row &) const = default;
    };
    enum Role { TodoRole = Qt::UserRole + 1, DepthRole, KindRole };

    using QAbstractListModel::QAbstractListModel;
    void setTodos(const QList<WorkTodo> &todos);
    const QList<Row> &rows() const { return m_rows; }
    // -1 when the row is no to-do (the header).
    int rowOf(const QString &todoId) const;
    // How `setTodos` announces what changed (public for the shared diff).
    void resetRows(const std::function<void()> &swap);
    void insertTodoRows(int first, int last, const std::function<void()> &insert);
    void removeTodoRows(int first, int last, const std::function<void()> &remove);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<Row> m_rows;
};

class TodoColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TodoRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;
    void setTodos(const QList<WorkTodo> &todos);
    const QList<WorkTodo> &todos() const { return m_todos; }
    // How `setTodos` announces what changed (public for the shared diff).
    void resetRows(const std::function<void()> &swap);
    void insertTodoRows(int first, int last, const std::function<void()> &insert);
    void removeTodoRows(int first, int last, const std::function<void()> &remove);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WorkTodo> m_todos;
};

// The outline and each board column lay their rows out a batch at a time across
// turns of the event loop: the first frame of a long list, or the one after a row
// changed, measures the rows in sight, not thousands of wrapped titles, and the
// scroll range grows to the whole list right after.
void layOutTodoRowsInBatches(QListView *view);

// Where an outline row draws its check mark and its title.
struct OutlineRowGeometry {
    QRectF check;
    QRectF title;
    double height = 0;
};
OutlineRowGeometry outlineRowGeometry(const QRect &row, const TodoOutlineModel::Row &r);

// Hashes a title by its UTF-16 text, for the tables of measured and laid out titles.
struct TodoTitleHash {
    std::size_t operator()(const QString &title) const noexcept;
};

// The heights of wrapped titles, each measured once for a width and a font: a view
// laying its rows out again (a card came or went, a reload) then looks heights up
// instead of breaking thousands of titles into lines anew. A list view asks at more
// than one width in one pass (the scroll step with no width, the layout and the
// painted rows each at their own), so the last few widths are kept side by side.
class TodoTitleHeights {
public:
    // The height `measure()` gives for `title`, measured only when not known yet.
    int height(int width, const QFont &font, const QString &title, const std::function<int()> &measure);

private:
    struct AtWidth {
        int width = -1;
        quint64 lastAsked = 0;
        std::unordered_map<QString, int, TodoTitleHash> heights;
    };
    static constexpr std::size_t kWidthsKept = 4;
    QFont m_font;
    quint64 m_asked = 0;
    std::vector<AtWidth> m_widths;
};

// Wrapped titles as painted, each laid out once for its box and font: a repaint (a
// moved card, the rest of the board around it, a scroll back) draws the kept lines
// instead of breaking and shaping every title in sight again. The lines fall exactly
// where a painter puts word-wrapped, top-left aligned text in the same box.
class TodoWrappedTitles {
public:
    static constexpr int kFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
    // Draws `title` with the painter's font and pen as `p.drawText(box, kFlags, title)` would.
    void draw(QPainter &p, const QRectF &box, const QString &title);

private:
    struct Laid {
        QFont font;
        QSizeF box;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        int dpi = 0;
        QSizeF bounds;
        std::unique_ptr<QTextLayout> lines;
    };
    // Every card in sight several times over (a column shows a dozen or so); a long
    // scroll starts afresh rather than keeping thousands of laid out titles.
    static constexpr std::size_t kLaidKept = 256;
    std::unordered_map<QString, Laid, TodoTitleHash> m_laid;
};

class TodoOutlineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QHash<int, TodoTitleHeights> m_heights; // by depth: the font and indent differ
};

class TodoCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable TodoTitleHeights m_heights;
    mutable TodoWrappedTitles m_titles;
};

} // namespace velto
