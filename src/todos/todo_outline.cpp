#include "todos/todo_outline.h"

#include <QStringView>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velto {

namespace {

// Ids looked up by view, hashed plainly: the views point into the list being
// ordered, and no id text is copied.
struct OutlineIdHash {
    std::size_t operator()(QStringView id) const noexcept
    {
        return std::hash<std::u16string_view>{}(std::u16string_view(id.utf16(), std::size_t(id.size())));
    }
};
template <class Value>
using OutlineIdMap = std::unordered_map<QStringView, Value, OutlineIdHash>;

} // namespace

QList<OutlineNode> TodoOutline::flatten(const QList<WorkTodo> &todos)
{
    const qsizetype n = todos.size();
    QList<OutlineNode> out;
    if (n == 0)
        return out;
    // Each parent id names one group of children; group 0 is the top level (no
    // parent, or an empty one). Every id is hashed once here, and the walk below
    // then runs on numbers alone.
    OutlineIdMap<int> groupOf;
    groupOf.reserve(std::size_t(n) + 1);
    groupOf.emplace(QStringView(), 0);
    std::vector<int> groupOfTodo(static_cast<std::size_t>(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const std::optional<QString> &parent = todos[i].parentId;
        if (!parent || parent->isEmpty())
            continue;
        groupOfTodo[std::size_t(i)] = groupOf.try_emplace(QStringView(*parent), int(groupOf.size())).first->second;
    }
    const std::size_t groups = std::size_t(groupOf.size());
    // The children of each group side by side in one array (group g at
    // [start[g], start[g + 1])), in the list's order before sorting.
    std::vector<qsizetype> start(groups + 1, 0);
    for (const int g : groupOfTodo)
        ++start[std::size_t(g) + 1];
    for (std::size_t g = 0; g < groups; ++g)
        start[g + 1] += start[g];
    std::vector<qsizetype> children(static_cast<std::size_t>(n));
    {
        std::vector<qsizetype> fill(start.begin(), start.end() - 1);
        for (qsizetype i = 0; i < n; ++i)
            children[std::size_t(fill[std::size_t(groupOfTodo[std::size_t(i)])]++)] = i;
    }
    // Siblings by sort order, then age; the times are read once, not at every comparison.
    struct Key {
        qint64 sortOrder;
        bool valid;
        qint64 created;
    };
    std::vector<Key> keys(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const WorkTodo &t = todos[i];
        keys[std::size_t(i)] = {t.sortOrder, t.createdAt.isValid(),
                                t.createdAt.isValid() ? t.createdAt.toMSecsSinceEpoch() : 0};
    }
    const auto before = [&keys](qsizetype a, qsizetype b) {
        const Key &x = keys[std::size_t(a)];
        const Key &y = keys[std::size_t(b)];
        if (x.sortOrder != y.sortOrder)
            return x.sortOrder < y.sortOrder;
        if (x.valid != y.valid)
            return !x.valid;
        return x.created < y.created;
    };
    for (std::size_t g = 0; g < groups; ++g)
        if (start[g + 1] - start[g] > 1)
            std::stable_sort(children.begin() + start[g], children.begin() + start[g + 1], before);
    // The group a to-do's own children form, if any has it as parent.
    std::vector<int> ownGroup(static_cast<std::size_t>(n), -1);
    for (qsizetype i = 0; i < n; ++i) {
        if (todos[i].id.isEmpty())
            continue;
        const auto it = groupOf.find(QStringView(todos[i].id));
        if (it != groupOf.end())
            ownGroup[std::size_t(i)] = it->second;
    }

    out.reserve(n);
    // A walk of our own, not recursion: a chain of any depth fits.
    struct Frame {
        qsizetype next;
        qsizetype end;
    };
    std::vector<Frame> stack;
    std::vector<bool> walked(groups, false); // an id given by two to-dos is walked once
    walked[0] = true;
    stack.push_back({start[0], start[1]});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next >= frame.end) {
            stack.pop_back();
            continue;
        }
        const qsizetype i = children[std::size_t(frame.next++)];
        out.append({todos[i], int(stack.size()) - 1});
        const int own = ownGroup[std::size_t(i)];
        if (own < 0 || walked[std::size_t(own)])
            continue;
        walked[std::size_t(own)] = true;
        stack.push_back({start[std::size_t(own)], start[std::size_t(own) + 1]});
    }
    return out;
}

QList<WorkTodo> TodoOutline::leftOut(const QList<WorkTodo> &todos, const QList<OutlineNode> &outline)
{
    if (outline.size() == todos.size())
        return {};
    OutlineIdMap<int> shown; // how many to-dos of each id the outline holds
    shown.reserve(std::size_t(outline.size()));
    for (const OutlineNode &n : outline)
        ++shown[QStringView(n.todo.id)];
    QList<WorkTodo> out;
    for (const WorkTodo &t : todos) {
        auto it = shown.find(QStringView(t.id));
        if (it != shown.end() && it->second > 0) {
            --it->second;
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
