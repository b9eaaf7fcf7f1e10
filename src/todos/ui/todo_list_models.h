#pragma once
// The models and painted rows of the to-do panel: the outline (with the to-dos it
// cannot place below it, under a header) and one board column. A reload that keeps
// the same rows in the same order only repaints the rows that changed, so a status
// that changes elsewhere reaches the view without a reset.
#include "todos/todo_outline.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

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
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<WorkTodo> m_todos;
};

// Where an outline row draws its check mark and its title.
struct OutlineRowGeometry {
    QRectF check;
    QRectF title;
    double height = 0;
};
OutlineRowGeometry outlineRowGeometry(const QRect &row, const TodoOutlineModel::Row &r);

class TodoOutlineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class TodoCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace velto
