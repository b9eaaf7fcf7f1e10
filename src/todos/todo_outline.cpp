#include "todos/todo_outline.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace velto {

QList<OutlineNode> TodoOutline::flatten(const QList<WorkTodo> &todos)
{
    // Indices by parent; the top level under the null text.
    QHash<QString, QList<int>> groups;
    groups.reserve(todos.size());
    for (int i = 0; i < todos.size(); ++i)
        groups[todos[i].parentId.value_or(QString())].append(i);
    const auto before = [&todos](int a, int b) {
        const WorkTodo &x = todos[a];
        const WorkTodo &y = todos[b];
        if (x.sortOrder != y.sortOrder)
            return x.sortOrder < y.sortOrder;
        return x.createdAt < y.createdAt;
    };
    for (auto it = groups.begin(); it != groups.end(); ++it)
        std::stable_sort(it->begin(), it->end(), before);

    QList<OutlineNode> out;
    out.reserve(todos.size());
    // A walk of our own, not recursion: a chain of any depth fits.
    struct Frame {
        const QList<int> *group;
        qsizetype next;
    };
    QList<Frame> stack;
    QSet<QString> placed; // an id given by two to-dos is walked once
    const auto top = groups.constFind(QString());
    if (top == groups.constEnd())
        return out;
    stack.append({&*top, 0});
    while (!stack.isEmpty()) {
        Frame &frame = stack.last();
        if (frame.next >= frame.group->size()) {
            stack.removeLast();
            continue;
        }
        const WorkTodo &todo = todos[frame.group->at(frame.next++)];
        out.append({todo, int(stack.size()) - 1});
        if (todo.id.isEmpty() || placed.contains(todo.id))
            continue;
        placed.insert(todo.id);
        const auto children = groups.constFind(todo.id);
        if (children != groups.constEnd())
            stack.append({&*children, 0});
    }
    return out;
}

QList<WorkTodo> TodoOutline::leftOut(const QList<WorkTodo> &todos, const QList<OutlineNode> &outline)
{
    if (outline.size() == todos.size())
        return {};
    QHash<QString, int> shown; // how many to-dos of each id the outline holds
    for (const OutlineNode &n : outline)
        ++shown[n.todo.id];
    QList<WorkTodo> out;
    for (const WorkTodo &t : todos) {
        auto it = shown.find(t.id);
        if (it != shown.end() && *it > 0) {
            --*it;
            continue;
        }
        out.append(t);
    }
    return out;
}

QList<KanbanColumn> TodoOutline::board(const QList<WorkTodo> &todos)
{
    QList<KanbanColumn> columns;
    for (TodoStatus s : {TodoStatus::open, TodoStatus::inProgress, TodoStatus::done}) {
        KanbanColumn column;
        column.label = todoStatusLabel(s);
        column.status = s;
        for (const WorkTodo &t : todos)
            if (t.status == s)
                column.todos.append(t);
        column.count = int(column.todos.size());
        columns.append(column);
    }
    return columns;
}

} // namespace velto
