#include "todos/ui/todo_list_models.h"

#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace velto {

namespace tx = todo_text;

namespace {

// Applies a new list of rows with the smallest announcement: rows of the same
// to-do in place are repainted, one run of rows that came or went is inserted or
// removed, and only a change of another shape resets the model. The rows around a
// run are compared once, before it moves; when none of them changed (a card moved
// from one column to another, nothing else) the held list takes the new one whole,
// shared rather than copied row by row.
template <class Model, class Row, class SameRow>
void applyTodoRows(Model *model, QList<Row> &held, QList<Row> next, SameRow sameRow)
{
    const QList<Row> &old = held;
    const QList<Row> &fresh = next;
    const qsizetype oldCount = old.size();
    const qsizetype newCount = fresh.size();
    qsizetype prefix = 0;
    while (prefix < oldCount && prefix < newCount && sameRow(old[prefix], fresh[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix &&
           sameRow(old[oldCount - 1 - suffix], fresh[newCount - 1 - suffix]))
        ++suffix;
    const qsizetype oldMiddle = oldCount - prefix - suffix;
    const qsizetype newMiddle = newCount - prefix - suffix;
    if (oldMiddle > 0 && newMiddle > 0) {
        model->resetRows([&] { held = std::move(next); });
        return;
    }
    // The rows kept on either side of the run whose contents changed, by their new row.
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < prefix; ++i)
        if (!(old[i] == fresh[i]))
            changed.append(i);
    for (qsizetype i = 0; i < suffix; ++i)
        if (!(old[oldCount - suffix + i] == fresh[newCount - suffix + i]))
            changed.append(newCount - suffix + i);
    // While the run comes or goes, the rows around it still read as before; they
    // change after it, each announced on its own.
    if (newMiddle > 0)
        model->insertTodoRows(int(prefix), int(prefix + newMiddle - 1), [&] {
            if (changed.isEmpty())
                held = std::move(next);
            else
                held = old.mid(0, prefix) + fresh.mid(prefix, newMiddle) + old.mid(prefix);
        });
    else if (oldMiddle > 0)
        model->removeTodoRows(int(prefix), int(prefix + oldMiddle - 1), [&] {
            if (changed.isEmpty())
                held = std::move(next);
            else
                held.remove(prefix, oldMiddle);
        });
    for (const qsizetype i : changed) {
        held[i] = fresh[i];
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
    // The column's own rows are read in place; another model answers through its role.
    const auto *model = qobject_cast<const TodoColumnModel *>(index.model());
    const bool own = model && index.row() >= 0 && index.row() < model->todos().size();
    WorkTodo answered;
    if (!own)
        answered = index.data(TodoColumnModel::TodoRole).value<WorkTodo>();
    const WorkTodo &t = own ? model->todos()[index.row()] : answered;
    const QRectF card = QRectF(option.rect).adjusted(8, 0, -8, -kCardGap);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(option.state.testFlag(QStyle::State_HasFocus) ? QPen(wp::primaryText(), 1) : Qt::NoPen);
    p->setBrush(wp::surface());
    p->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const bool done = t.status == TodoStatus::done;
    p->setFont(doneFont(VeltoTextStyles::bodyMd().font(), done));
    p->setPen(done ? wp::muted() : wp::primaryText());
    m_titles.draw(*p, card.adjusted(kCardPad, kCardPad, -kCardPad, -kCardPad), t.title);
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
    // Another font (another text scale) measures everything anew.
    if (font != m_font) {
        m_widths.clear();
        m_font = font;
    }
    ++m_asked;
    auto at = std::find_if(m_widths.begin(), m_widths.end(), [width](const AtWidth &w) { return w.width == width; });
    if (at == m_widths.end()) {
        // A width not asked lately (a resize) takes the place of the one asked least lately.
        if (m_widths.size() < kWidthsKept)
            at = m_widths.insert(m_widths.end(), AtWidth{});
        else
            at = std::min_element(m_widths.begin(), m_widths.end(),
                                  [](const AtWidth &a, const AtWidth &b) { return a.lastAsked < b.lastAsked; });
        at->width = width;
        at->heights.clear();
    }
    at->lastAsked = m_asked;
    auto &heights = at->heights;
    // A long run of ever new titles does not grow the table without end.
    if (heights.size() > 50'000)
        heights.clear();
    const auto known = heights.find(title);
    if (known != heights.end())
        return known->second;
    const int h = measure();
    heights.emplace(title, h);
    return h;
}

std::size_t TodoTitleHash::operator()(const QString &title) const noexcept
{
    return std::hash<std::u16string_view>{}(std::u16string_view(QStringView(title).utf16(), std::size_t(title.size())));
}

void TodoWrappedTitles::draw(QPainter &p, const QRectF &box, const QString &title)
{
    // Right-to-left lines are aligned against the box's right edge, and a title of
    // several length variants picks one by the box: the painter handles those rare
    // cases itself, as it does a painter that draws no text.
    if (title.isEmpty() || title.contains(QChar(0x9c)) || p.layoutDirection() == Qt::RightToLeft ||
        p.pen().style() == Qt::NoPen) {
        p.drawText(box, kFlags, title);
        return;
    }
    const QFont &font = p.font();
    const int dpi = p.device() ? p.device()->logicalDpiY() : 0;
    auto laid = m_laid.find(title);
    // A title kept for another box or font (a resize, a ticked card) is laid out again.
    if (laid != m_laid.end() && (laid->second.box != box.size() || laid->second.font != font ||
                                 laid->second.direction != p.layoutDirection() || laid->second.dpi != dpi)) {
        m_laid.erase(laid);
        laid = m_laid.end();
    }
    if (laid == m_laid.end()) {
        if (m_laid.size() >= kLaidKept)
            m_laid.clear();
        // The text as the painter sets it: returns and tabs read as spaces, a newline
        // breaks the line.
        QString text = title;
        for (QChar &c : text) {
            if (c == u'\r' || c == u'\t')
                c = u' ';
            else if (c == u'\n')
                c = QChar::LineSeparator;
        }
        auto lines = std::make_unique<QTextLayout>(text, font);
        QTextOption wrap = lines->textOption();
        wrap.setTextDirection(p.layoutDirection());
        wrap.setAlignment(Qt::AlignLeft);
        lines->setTextOption(wrap);
        lines->setCacheEnabled(true);
        // Lines start on whole pixels, a leading apart, until the box is full.
        const qreal leading = QFontMetricsF(font).leading();
        qreal height = -leading;
        qreal width = 0;
        lines->beginLayout();
        for (QTextLine line = lines->createLine(); line.isValid(); line = lines->createLine()) {
            line.setLineWidth(std::max<qreal>(0, box.width()));
            height = std::ceil(height + leading);
            line.setPosition(QPointF(0, height));
            height += line.ascent() + line.descent();
            width = std::max(width, line.naturalTextWidth());
            if (height >= box.height())
                break;
        }
        lines->endLayout();
        laid = m_laid
                   .emplace(title,
                            Laid{font, box.size(), p.layoutDirection(), dpi, QSizeF(width, height), std::move(lines)})
                   .first;
    }
    const Laid &kept = laid->second;
    // Lines that do not fit the box are cut at its edges.
    const bool clip = !box.contains(QRectF(box.topLeft(), kept.bounds));
    if (clip) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    for (int i = 0; i < kept.lines->lineCount(); ++i)
        kept.lines->lineAt(i).draw(&p, box.topLeft());
    if (clip)
        p.restore();
}

} // namespace velto
