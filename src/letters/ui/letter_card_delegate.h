#pragma once
// The cards of the letter lists (the inboxes and the sent box): 80 high with a gap of
// 12 to the next, rounded by 12, tinted under the pointer and outlined in the accent
// colour once focused. Each list's delegate paints what stands on its card.
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace velto {

class LetterCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 80;
    static constexpr int kGap = 12;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // Paints the card's ground and outline over `card`; its shape, for clipping what
    // runs along its edge.
    static QPainterPath paintCard(QPainter *p, const QStyleOptionViewItem &option, const QRectF &card);
};

} // namespace velto
