#pragma once
// The orders the to-do panel shows: the outline (each to-do under its parent,
// siblings by sort order, then age) and the board's three columns.
#include "todos/work_todo.h"

#include <QList>
#include <QString>

namespace velto {

struct OutlineNode {
    WorkTodo todo;
    int depth = 0; // 0 at the top level
};

struct KanbanColumn {
    QString label;
    int count = 0;
    QList<WorkTodo> todos;
    TodoStatus status = TodoStatus::open;
};

struct TodoOutline {
    // Depth-first from the top level. A to-do whose parent is not in the list, and
    // everything below it, is left out, and so is every to-do on a circle of parents.
    static QList<OutlineNode> flatten(const QList<WorkTodo> &todos);
    // The to-dos `flatten` leaves out, in the list's order, so that none is hidden
    // from the member.
    static QList<WorkTodo> leftOut(const QList<WorkTodo> &todos, const QList<OutlineNode> &outline);
    // "열림", "진행중", "완료" with their to-dos in the list's order; archived ones in none.
    static QList<KanbanColumn> board(const QList<WorkTodo> &todos);
};

} // namespace velto
