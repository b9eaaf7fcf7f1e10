#include "todos/ui/todo_list_models.h"

#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <string_view>

namespace velto {

namespace tx = todo_text;

namespace {

// Applies a new list of rows with the smallest announcement: rows of the same
// to-do in place are repainted, one run of rows that came or went is inserted or
// removed, and only a change of another shape resets the model.
template <class Model, class Row, class SameRow>
void applyTodoRows(Model *model, QList<Row> &held, QList<Row> next, SameRow sameRow)
{
    const qsizetype oldCount = held.size();
    const qsizetype newCount = next.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameRow(held[prefix], next[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameRow(held[oldCount - 1 - suffix], next[newCount - 1 - suffix]))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    if (oldMiddle > 0 && newMiddle > 0) {
        model->resetRows([&] { held = std::move(next); });
        return;
    }
    if (newMiddle > 0)
        model->insertTodoRows(int(prefix), int(prefix + newMiddle - 1),
                              [&] { held = held.mid(0, prefix) + next.mid(prefix, newMiddle) + held.mid(prefix); });
    else if (oldMiddle > 0)
        model->removeTodoRows(int(prefix), int(prefix + oldMiddle - 1), [&] { held.remove(prefix, oldMiddle); });
    for (qsizetype i = 0; i < held.size(); ++i) {
        if (held[i] == next[i])
            continue;
        held[i] = std::move(next[i]);
        const QModelIndex at = model->index(int(i));
        emit model->dataChanged(at, at);
    }
}

QFont outlineTitleFont(int depth)
{
    return depth == 0 ? VeltoTextStyles::titleSm().font() : VeltoTextStyles::bodyMd().font();
}

QFont doneFont(QFont f, bool done)
{
    f.setStrikeOut(done);
    return f;
}

void paintTodoCheck(QPainter &p, const QRectF &r, bool done)
{
    if (done) {
        p.setPen(Qt::NoPen);
        p.setBrush(wp::teal());
        p.drawEllipse(r);
        QPainterPath tick;
        tick.moveTo(r.left() + r.width() * 0.27, r.top() + r.height() * 0.52);
        tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
        tick.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.34);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    } else {
        p.setPen(QPen(wp::muted(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

constexpr int kCardGap = 8;
constexpr int kCardPad = 12;

} // namespace

void TodoOutlineModel::setTodos(const QList<WorkTodo> &todos)
{
    const QList<OutlineNode> outline = TodoOutline::flatten(todos);
    const QList<WorkTodo> leftOut = TodoOutline::leftOut(todos, outline);
    QList<Row> next;
    next.reserve(outline.size() + leftOut.size() + 1);
    for (const OutlineNode &n : outline)
        next.append({Kind::Node, n.todo, n.depth});
    if (!leftOut.isEmpty()) {
        next.append({Kind::Header, {}, 0});
        for (const WorkTodo &t : leftOut)
            next.append({Kind::LeftOut, t, 0});
    }
    applyTodoRows(this, m_rows, std::move(next), [](const Row &a, const Row &b) {
        return a.kind == b.kind && a.depth == b.depth && a.todo.id == b.todo.id;
    });
}

void TodoOutlineModel::resetRows(const std::function<void()> &swap)
{
    beginResetModel();
    swap();
    endResetModel();
}

void TodoOutlineModel::insertTodoRows(int first, int last, const std::function<void()> &insert)
{
    beginInsertRows({}, first, last);
    insert();
    endInsertRows();
}

void TodoOutlineModel::removeTodoRows(int first, int last, const std::function<void()> &remove)
{
    beginRemoveRows({}, first, last);
    remove();
    endRemoveRows();
}

int TodoOutlineModel::rowOf(const QString &todoId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].kind != Kind::Header && m_rows[i].todo.id == todoId)
            return i;
    return -1;
}

int TodoOutlineModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TodoOutlineModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &r = m_rows[index.row()];
    switch (role) {
    case TodoRole:
        return r.kind == Kind::Header ? QVariant() : QVariant::fromValue(r.todo);
    case DepthRole:
        return r.depth;
    case KindRole:
        return int(r.kind);
    case Qt::DisplayRole:
        return r.kind == Kind::Header ? tx::kLeftOutHeader : r.todo.title;
    case Qt::AccessibleTextRole:
        if (r.kind == Kind::Header)
            return tx::kLeftOutHeader;
        return r.todo.title + tx::kOpenDetailSuffix;
    case Qt::AccessibleDescriptionRole:
        return r.kind == Kind::Header ? QVariant()
                                      : QVariant(r.todo.status == TodoStatus::done ? tx::kDone : tx::kNotDone);
    default:
        return {};
    }
}

Qt::ItemFlags TodoOutlineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_rows[index.row()].kind == Kind::Header)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TodoColumnModel::setTodos(const QList<WorkTodo> &todos)
{
    applyTodoRows(this, m_todos, todos, [](const WorkTodo &a, const WorkTodo &b) { return a.id == b.id; });
}

void TodoColumnModel::resetRows(const std::function<void()> &swap)
{
    beginResetModel();
    swap();
    endResetModel();
}

void TodoColumnModel::insertTodoRows(int first, int last, const std::function<void()> &insert)
{
    beginInsertRows({}, first, last);
    insert();
    endInsertRows();
}

void TodoColumnModel::removeTodoRows(int first, int last, const std::function<void()> &remove)
{
    beginRemoveRows({}, first, last);
    remove();
    endRemoveRows();
}

int TodoColumnModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_todos.size()); }

QVariant TodoColumnModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WorkTodo &t = m_todos[index.row()];
    switch (role) {
    case TodoRole:
        return QVariant::fromValue(t);
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return t.title;
    case Qt::AccessibleDescriptionRole:
        return todoStatusLabel(t.status);
    default:
        return {};
    }
}

void layOutTodoRowsInBatches(QListView *view)
{
    view->setLayoutMode(QListView::Batched);
    view->setBatchSize(60);
}

OutlineRowGeometry outlineRowGeometry(const QRect &row, const TodoOutlineModel::Row &r)
{
    OutlineRowGeometry g;
    if (r.kind == TodoOutlineModel::Kind::Header) {
        const QFontMetricsF fm(VeltoTextStyles::labelMd().font());
        g.title = QRectF(row.left() + 16, row.top() + 20, std::max(40, row.width() - 32), fm.height());
        g.height = g.title.bottom() - row.top() + 8;
        return g;
    }
    const double left = row.left() + 16 + 20.0 * r.depth;
    const double titleLeft = left + 18 + 12;
    const double width = std::max(40.0, row.right() + 1 - 16 - titleLeft);
    const QFont font = outlineTitleFont(r.depth);
    const QFontMetricsF fm(font);
    const QRectF box =
        fm.boundingRect(QRectF(titleLeft, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, r.todo.title);
    const double textHeight = std::max(fm.height(), box.height());
    const double content = std::max(18.0, textHeight);
    g.title = QRectF(titleLeft, row.top() + 8, width, textHeight);
    g.check = QRectF(left, row.top() + 8 + std::min(fm.height(), content) / 2 - 9, 18, 18);
    g.height = content + 16;
    return g;
}

void TodoOutlineDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TodoOutlineModel *>(index.model());
    if (!model)
        return;
    const TodoOutlineModel::Row &r = model->rows()[index.row()];
    const OutlineRowGeometry g = outlineRowGeometry(option.rect, r);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (r.kind == TodoOutlineModel::Kind::Header) {
        p->setFont(VeltoTextStyles::labelMd().font());
        p->setPen(wp::amber());
        p->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter, tx::kLeftOutHeader);
        p->restore();
        return;
    }
    if (option.state.testFlag(QStyle::State_Selected) || option.state.testFlag(QStyle::State_HasFocus))
        p->fillRect(option.rect, wp::faded(wp::surface(), 0.8));
    const bool done = r.todo.status == TodoStatus::done;
    paintTodoCheck(*p, g.check, done);
    p->setFont(doneFont(outlineTitleFont(r.depth), done));
    p->setPen(done ? wp::muted() : wp::primaryText());
    p->drawText(g.title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, r.todo.title);
    p->restore();
}

QSize TodoOutlineDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TodoOutlineModel *>(index.model());
    if (!model)
        return {};
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    const TodoOutlineModel::Row &r = model->rows()[index.row()];
    const auto measure = [&] { return int(std::ceil(outlineRowGeometry(QRect(0, 0, width, 0), r).height)); };
    if (r.kind == TodoOutlineModel::Kind::Header)
        return {width, measure()};
    return {width, m_heights[r.depth].height(width, outlineTitleFont(r.depth), r.todo.title, measure)};
}

void TodoCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto t = index.data(TodoColumnModel::TodoRole).value<WorkTodo>();
    const QRectF card = QRectF(option.rect).adjusted(8, 0, -8, -kCardGap);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(option.state.testFlag(QStyle::State_HasFocus) ? QPen(wp::primaryText(), 1) : Qt::NoPen);
    p->setBrush(wp::surface());
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const bool done = t.status == TodoStatus::done;
    p->setFont(doneFont(VeltoTextStyles::bodyMd().font(), done));
    p->setPen(done ? wp::muted() : wp::primaryText());
    p->drawText(card.adjusted(kCardPad, kCardPad, -kCardPad, -kCardPad),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.title);
    p->restore();
}

QSize TodoCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const TodoColumnModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->todos().size())
        return {};
    const QString &title = model->todos()[index.row()].title;
    const int width = option.rect.width() > 0 ? option.rect.width() : 200;
    const QFont font = VeltoTextStyles::bodyMd().font();
    return {width, m_heights.height(width, font, title, [&] {
                const QFontMetricsF fm(font);
                const QRectF box = fm.boundingRect(QRectF(0, 0, std::max(20, width - 16 - 2 * kCardPad), 1e6),
                                                   Qt::TextWordWrap | Qt::AlignLeft, title);
                return int(std::ceil(std::max(fm.height(), box.height()))) + 2 * kCardPad + kCardGap;
            })};
}

int TodoTitleHeights::height(int width, const QFont &font, const QString &title, const std::function<int()> &measure)
{
    // Another width or font (a resize, another text scale) measures everything anew;
    // a long run of ever new titles does not grow the table without end.
    if (width != m_width || font != m_font || m_heights.size() > 50'000) {
        m_heights.clear();
        m_width = width;
        m_font = font;
    }
    const auto known = m_heights.find(title);
    if (known != m_heights.end())
        return known->second;
    const int h = measure();
    m_heights.emplace(title, h);
    return h;
}

std::size_t TodoTitleHeights::TitleHash::operator()(const QString &title) const noexcept
{
    return std::hash<std::u16string_view>{}(std::u16string_view(QStringView(title).utf16(), std::size_t(title.size())));
}

} // namespace velto
