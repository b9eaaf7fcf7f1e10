#include "commerce/ui/trade_list.h"

#include "commerce/commerce_format.h"
#include "commerce/ui/market_widgets.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_glyphs.h"

#include <QPainter>

namespace velto {

TradeRow TradeRow::of(const Order &order) { return {order.id, order.status, order.items, order.createdAt}; }

TradeRow TradeRow::of(const Sale &sale) { return {sale.orderId, sale.status, sale.items, sale.createdAt}; }

void TradeListModel::setRows(QList<TradeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_texts.clear();
    m_texts.resize(m_rows.size());
    endResetModel();
}

const TradeListModel::Texts &TradeListModel::textsOf(int row) const
{
    std::optional<Texts> &slot = m_texts[row];
    if (!slot) {
        const TradeRow &r = m_rows.at(row);
        slot = Texts{orderStatusLabel(r.status), int(orderStatusTone(r.status)),
                     r.createdAt ? shortDate(*r.createdAt) : QString(), tradeSummary(r.items),
                     marketAmount(tradeTotal(r.items))};
    }
    return *slot;
}

int TradeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant TradeListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Texts &t = textsOf(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the card: status, summary, total, date.
        QStringList parts{t.statusLabel, t.summary, t.total};
        if (!t.date.isEmpty())
            parts << t.date;
        return parts.join(QStringLiteral(", "));
    }
    case StatusLabelRole:
        return t.statusLabel;
    case StatusToneRole:
        return t.tone;
    case DateRole:
        return t.date;
    case SummaryRole:
        return t.summary;
    case TotalRole:
        return t.total;
    default:
        return {};
    }
}

QSize TradeCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kCardHeight + kGap};
}

void TradeCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &c = veltoColors();
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    paintMarketCard(*p, card, option.state & QStyle::State_MouseOver, option.state & QStyle::State_HasFocus);
    const QRectF inner = card.adjusted(16, 16, -16, -16);
    const qreal chevron = 20;
    const QRectF column = inner.adjusted(0, 0, -(chevron + 8), 0);

    const QString label = index.data(TradeListModel::StatusLabelRole).toString();
    const auto tone = StatusTone(index.data(TradeListModel::StatusToneRole).toInt());
    paintStatusChip(*p, column.topLeft(), label, tone);
    const qreal chipHeight = statusChipSize(label).height();

    p->save();
    const QString date = index.data(TradeListModel::DateRole).toString();
    if (!date.isEmpty()) {
        p->setFont(VeltoTextStyles::bodyXs().font(VeltoTextStyles::textScale()));
        p->setPen(c.textTertiary);
        p->drawText(QRectF(column.left(), column.top(), column.width(), chipHeight), Qt::AlignRight | Qt::AlignVCenter,
                    date);
    }
    const QFont summaryFont = VeltoTextStyles::bodyMd().font(VeltoTextStyles::textScale());
    p->setFont(summaryFont);
    p->setPen(c.textPrimary);
    const QFontMetricsF fm(summaryFont);
    const QRectF summaryBox(column.left(), column.top() + chipHeight + 8, column.width(), fm.height());
    p->drawText(summaryBox, Qt::AlignLeft | Qt::AlignVCenter,
                fm.elidedText(index.data(TradeListModel::SummaryRole).toString(), Qt::ElideRight, column.width()));
    QFont totalFont = VeltoTextStyles::titleSm().font(VeltoTextStyles::textScale());
    totalFont.setWeight(QFont::Bold);
    p->setFont(totalFont);
    p->drawText(QRectF(column.left(), summaryBox.bottom() + 4, column.width(), QFontMetricsF(totalFont).height()),
                Qt::AlignLeft | Qt::AlignVCenter, index.data(TradeListModel::TotalRole).toString());
    p->restore();
    paintVeltoGlyph(*p, QRectF(inner.right() - chevron, card.center().y() - chevron / 2, chevron, chevron),
                    VeltoGlyph::Chevron, c.textTertiary);
}

} // namespace velto
