/*
 * Gives each letter card its row size and paints the shared rounded ground and outline, which
 * list-specific delegates then paint their content over.
 */
#include "letters/ui/letter_card_delegate.h"

#include "ui/theme/velto_theme.h"

#include <QPainter>

namespace velto {

QSize LetterCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // 80 + 12 gives a row of 92; the width follows the view.
    return {option.rect.width(), kHeight + kGap};
}

QPainterPath LetterCardDelegate::paintCard(QPainter *p, const QStyleOptionViewItem &option, const QRectF &card)
{
    const VeltoColors &colors = veltoColors();
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    // The card is tinted under the pointer, and the outline turns to the accent colour when
    // focused.
    p->fillPath(shape, option.state & QStyle::State_MouseOver ? colors.surfaceMuted : colors.surface);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.accent : colors.border, 1));
    p->drawPath(shape);
    return shape;
}

} // namespace velto
