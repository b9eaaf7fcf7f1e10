#include "conversation/ui/view_once_painter.h"

#include "conversation/conversation_kinds.h"
#include "conversation/ui/row_paint.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QPainter>

namespace velto {

namespace {

constexpr int kOncePadH = 16, kOncePadV = 12, kOnceIcon = 18, kOnceGap = 8;
// The box keeps 4 pixels above and below, one more than a bare row's own 3.
constexpr int kOnceMargin = 1;

QString onceLabel(bool mine) { return mine ? QStringLiteral("1회보기 사진") : QStringLiteral("눌러서 보기"); }

RowText onceText(bool mine, int maxWidth)
{
    // The label may take the row's width less the box's padding on both sides.
    return layoutRowText(onceLabel(mine), VeltoTextStyles::bodySm(), std::max(40, maxWidth - 2 * kOncePadH), 1);
}

QRect onceBox(const QRect &rect) { return rect.adjusted(0, kOnceMargin, 0, -kOnceMargin); }

} // namespace

bool ViewOncePainter::handles(const ChatMessage &message) const
{
    const MediaRef *ref = mediaOf(message);
    return ref && ref->viewOnce && !ref->isVoice() && !message.isDeleted;
}

QSize ViewOncePainter::measure(const ChatMessage &message, int maxWidth) const
{
    const RowText label = onceText(message.isMine, maxWidth);
    return {2 * kOncePadH + kOnceIcon + kOnceGap + label.width,
            std::max(kOnceIcon, label.height) + 2 * kOncePadV + 2 * kOnceMargin};
}

QPainterPath ViewOncePainter::outline(const QRect &rect) const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(onceBox(rect)).adjusted(0.25, 0.25, -0.25, -0.25), 14, 14);
    return path;
}

void ViewOncePainter::paint(QPainter &p, const QRect &rect, const ChatMessage &message, bool mine) const
{
    const VeltoColors &c = veltoColors();
    const QRect box = onceBox(rect);
    const QPainterPath path = outline(rect);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, mine ? c.accentSubtle : c.surface);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    const QColor ink = mine ? c.bubbleMineText : c.bubbleTheirsText;
    drawLineIcon(&p, QRectF(box.left() + kOncePadH, box.center().y() + 1 - kOnceIcon / 2.0, kOnceIcon, kOnceIcon), ink,
                 [](QPainter &q) {
                     q.drawEllipse(QPointF(12, 13), 8, 8);
                     q.drawLine(QPointF(12, 13), QPointF(12, 8.5));
                     q.drawLine(QPointF(9, 2.5), QPointF(15, 2.5));
                 });
    // Laid out at the box's own width: the label always fits it.
    const RowText label = onceText(message.isMine, box.width() + 2 * kOncePadH);
    drawRowText(&p, label,
                QPoint(box.left() + kOncePadH + kOnceIcon + kOnceGap, box.top() + (box.height() - label.height) / 2),
                ink);
}

bool ViewOncePainter::press(const ChatMessage &message, const QRect &rect, const QPoint &pos)
{
    if (!onceBox(rect).contains(pos))
        return false;
    // The sender's own photo is gone for the sender: its box does nothing.
    if (!message.isMine)
        emit openRequested(message.seq);
    return true;
}

} // namespace velto
