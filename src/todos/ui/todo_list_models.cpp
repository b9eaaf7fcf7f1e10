#include "todos/ui/todo_list_models.h"

#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velto {

namespace tx = todo_text;

namespace {

template <class Row, class SameRow>
void applyTodoRows(QAbstractListModel *model, QList<Row> &held, QList<Row> next, SameRow sameRow,
                   const std::function<void()> &beginReset, const std::function<void()> &endReset)
{
    bool sameShape = held.size() == next.size();
    for (qsizetype i = 0; sameShape && i < held.size(); ++i)
        sameShape = sameRow(held[i], next[i]);
    if (!sameShape) {
        beginReset();
        held = std::move(next);
        endReset();
        return;
    }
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
    applyTodoRows(
        this, m_rows, std::move(next),
        [](const Row &a, const Row &b) { return a.kind == b.kind && a.depth == b.depth && a.todo.id == b.todo.id; },
        [this] { beginResetModel(); }, [this] { endResetModel(); });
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
    applyTodoRows(
        this, m_todos, todos, [](const WorkTodo &a, const WorkTodo &b) { return a.id == b.id; },
        [this] { beginResetModel(); }, [this] { endResetModel(); });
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
    const OutlineRowGeometry g = outlineRowGeometry(QRect(0, 0, width, 0), model->rows()[index.row()]);
    return {width, int(std::ceil(g.height))};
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
    const auto t = index.data(TodoColumnModel::TodoRole).value<WorkTodo>();
    const int width = option.rect.width() > 0 ? option.rect.width() : 200;
    const QFontMetricsF fm(VeltoTextStyles::bodyMd().font());
    const QRectF box = fm.boundingRect(QRectF(0, 0, std::max(20, width - 16 - 2 * kCardPad), 1e6),
                                       Qt::TextWordWrap | Qt::AlignLeft, t.title);
    return {width, int(std::ceil(std::max(fm.height(), box.height()))) + 2 * kCardPad + kCardGap};
}

} // namespace velto
