#include "todos/ui/outline_preview_view.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QTextLayout>

namespace velto {

namespace {

constexpr int kPreviewPadX = 12;
constexpr int kPreviewPadY = 8;
constexpr int kPreviewDot = 10;
constexpr int kPreviewDotGap = 10;

QFont previewFont() { return VeltoTextStyles::bodyMd().font(); }

// The title laid out at `width`, arrows in the accent colour; without arrows a
// done item is muted and struck through. Answers the height it takes.
qreal layOutPreviewTitle(QTextLayout &layout, const ParsedNode &node, qreal width)
{
    layout.setText(node.title);
    layout.setFont(previewFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    const auto arrows = OutlinePreviewDelegate::arrowSpans(node.title);
    for (const auto &[start, length] : arrows) {
        QTextLayout::FormatRange r;
        r.start = int(start);
        r.length = int(length);
        r.format.setForeground(wp::teal());
        formats.append(r);
    }
    if (arrows.isEmpty() && node.checked) {
        QTextLayout::FormatRange r;
        r.start = 0;
        r.length = int(node.title.size());
        r.format.setFontStrikeOut(true);
        r.format.setForeground(wp::secondaryText());
        formats.append(r);
    }
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int previewTextLeft(int depth)
{
    return kPreviewPadX + depth * OutlinePreviewDelegate::kIndentPerLevel + kPreviewDot + kPreviewDotGap;
}

} // namespace

OutlinePreviewModel::OutlinePreviewModel(QObject *parent) : QAbstractListModel(parent) {}

void OutlinePreviewModel::setNodes(QList<ParsedNode> nodes)
{
    beginResetModel();
    m_nodes = std::move(nodes);
    endResetModel();
}

int OutlinePreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_nodes.size());
}

QVariant OutlinePreviewModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ParsedNode &n = m_nodes[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return n.title;
    case DepthRole:
        return n.depth;
    case CheckedRole:
        return n.checked;
    default:
        return {};
    }
}

QList<std::pair<qsizetype, qsizetype>> OutlinePreviewDelegate::arrowSpans(QStringView title)
{
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == u'\u2192') {
            spans.append({i, 1});
        } else if (title[i] == u'-' && i + 1 < title.size() && title[i + 1] == u'>') {
            spans.append({i, 2});
            ++i;
        }
    }
    return spans;
}

void OutlinePreviewDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int depth = index.data(OutlinePreviewModel::DepthRole).toInt();
    const ParsedNode node{index.data(Qt::DisplayRole).toString(), depth,
                          index.data(OutlinePreviewModel::CheckedRole).toBool()};
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Selected)
        p->fillRect(r, wp::faded(wp::teal(), 0.18));
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(wp::teal(), 1));
        p->drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    QTextLayout layout;
    const int textLeft = previewTextLeft(depth);
    layOutPreviewTitle(layout, node, r.width() - textLeft - kPreviewPadX);
    const qreal firstLine = layout.lineCount() > 0 ? layout.lineAt(0).height() : QFontMetricsF(previewFont()).height();
    const QRectF dot(r.left() + kPreviewPadX + depth * kIndentPerLevel,
                     r.top() + kPreviewPadY + (firstLine - kPreviewDot) / 2, kPreviewDot, kPreviewDot);
    if (node.checked) {
        p->setPen(Qt::NoPen);
        p->setBrush(wp::teal());
        p->drawEllipse(dot);
    } else {
        p->setPen(QPen(wp::muted(), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    p->setPen(wp::primaryText());
    layout.draw(p, QPointF(r.left() + textLeft, r.top() + kPreviewPadY));
    p->restore();
}

QSize OutlinePreviewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(parent());
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int depth = index.data(OutlinePreviewModel::DepthRole).toInt();
    const ParsedNode node{index.data(Qt::DisplayRole).toString(), depth,
                          index.data(OutlinePreviewModel::CheckedRole).toBool()};
    QTextLayout layout;
    const qreal height = layOutPreviewTitle(layout, node, width - previewTextLeft(depth) - kPreviewPadX);
    return {width, int(std::ceil(height)) + 2 * kPreviewPadY};
}

} // namespace velto
