/*
 * Draws each chat list icon with QPainter on a 24-unit grid scaled to the target box, with a
 * 2-unit round-capped pen in one colour. paintChatIcon paints into any painter, such as a list
 * delegate's, and chatIcon renders the same drawing into a canvas at a given device pixel ratio
 * and wraps it as a QIcon. Filled variants share their outline code and only add a brush first.
 */
#include "messaging/ui/chat_list_icons.h"

#include "ui/widgets/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>

namespace velto {

void paintChatIcon(QPainter &p, const QRectF &box, ChatIcon icon, const QColor &color)
{
    // save and restore leave the caller's transform, pen and brush as they were.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    // The smaller side sets the scale and the drawing is anchored at the top-left, so in a box of
    // 48 × 32 the icon is 32 × 32 at the left edge. The pen width also scales: 2 units become 2.67
    // px at s = 32.
    const qreal s = std::min(box.width(), box.height());
    p.scale(s / 24.0, s / 24.0); // every icon is drawn on a 24-unit grid
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The brush is set only by the filled variants and More; the outlined cases draw with no
    // brush.
    auto filled = [&] { p.setBrush(color); };
    switch (icon) {
    // The filled case sets the brush, then falls through to draw the same pin path as the outlined
    // case.
    case ChatIcon::PinFilled:
        filled();
        [[fallthrough]];
    case ChatIcon::PinOutlined: {
        QPainterPath head;
        head.moveTo(8, 3);
        head.lineTo(16, 3);
        head.lineTo(15, 10);
        head.lineTo(18, 14);
        head.lineTo(6, 14);
        head.lineTo(9, 10);
        head.closeSubpath();
        p.drawPath(head);
        p.drawLine(QPointF(12, 14), QPointF(12, 21));
        break;
    }
    case ChatIcon::MuteFilled:
        filled();
        [[fallthrough]];
    case ChatIcon::MuteOutlined: {
        QPainterPath speaker;
        speaker.moveTo(4, 9);
        speaker.lineTo(8, 9);
        speaker.lineTo(13, 4);
        speaker.lineTo(13, 20);
        speaker.lineTo(8, 15);
        speaker.lineTo(4, 15);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.drawLine(QPointF(16, 9), QPointF(21, 15));
        p.drawLine(QPointF(21, 9), QPointF(16, 15));
        break;
    }
    case ChatIcon::Folder:
    case ChatIcon::FolderOpen: {
        QPainterPath f;
        f.moveTo(3, 6);
        f.lineTo(9, 6);
        f.lineTo(11, 8);
        f.lineTo(21, 8);
        f.lineTo(21, 19);
        f.lineTo(3, 19);
        f.closeSubpath();
        p.drawPath(f);
        // The open folder differs only by a line across the body at y = 12.
        if (icon == ChatIcon::FolderOpen)
            p.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    }
    case ChatIcon::Archive:
        p.drawRect(QRectF(3, 4, 18, 5));
        p.drawRect(QRectF(5, 9, 14, 11));
        p.drawLine(QPointF(10, 13), QPointF(14, 13));
        break;
    case ChatIcon::More:
        // The three dots are drawn as filled circles without an outline, so they keep a radius of
        // 2 units.
        p.setPen(Qt::NoPen);
        filled();
        for (qreal x : {5.0, 12.0, 19.0})
            p.drawEllipse(QPointF(x, 12), 2, 2);
        break;
    case ChatIcon::Bookmark: {
        QPainterPath b;
        b.moveTo(6, 3);
        b.lineTo(18, 3);
        b.lineTo(18, 21);
        b.lineTo(12, 16);
        b.lineTo(6, 21);
        b.closeSubpath();
        p.drawPath(b);
        break;
    }
    case ChatIcon::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(21, 21));
        break;
    case ChatIcon::Pencil:
        p.drawLine(QPointF(4, 20), QPointF(6, 14));
        p.drawLine(QPointF(6, 14), QPointF(16, 4));
        p.drawLine(QPointF(16, 4), QPointF(20, 8));
        p.drawLine(QPointF(20, 8), QPointF(10, 18));
        p.drawLine(QPointF(10, 18), QPointF(4, 20));
        break;
    case ChatIcon::WifiOff:
        // Arc angles are in sixteenths of a degree: each arc starts at 40° and spans 100°,
        // covering the upper part of its circle.
        p.drawArc(QRectF(2, 6, 20, 20), 40 * 16, 100 * 16);
        p.drawArc(QRectF(6, 10, 12, 12), 40 * 16, 100 * 16);
        p.drawEllipse(QPointF(12, 19), 1, 1);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case ChatIcon::Chevron:
        p.drawLine(QPointF(9, 5), QPointF(16, 12));
        p.drawLine(QPointF(16, 12), QPointF(9, 19));
        break;
    case ChatIcon::Back:
        p.drawLine(QPointF(15, 5), QPointF(8, 12));
        p.drawLine(QPointF(8, 12), QPointF(15, 19));
        break;
    case ChatIcon::Plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ChatIcon::Trash:
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(9, 6), QPointF(10, 3));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
        p.drawLine(QPointF(14, 3), QPointF(15, 6));
        p.drawRect(QRectF(6, 6, 12, 15));
        break;
    case ChatIcon::PersonAdd:
        p.drawEllipse(QPointF(9, 8), 4, 4);
        // The half arc from 0° to 180° forms the shoulders below the head.
        p.drawArc(QRectF(2, 14, 14, 12), 0, 180 * 16);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case ChatIcon::Forum:
        p.drawRoundedRect(QRectF(2, 3, 14, 10), 2, 2);
        p.drawRoundedRect(QRectF(8, 9, 14, 10), 2, 2);
        break;
    }
    p.restore();
}

QIcon chatIcon(ChatIcon icon, int size, const QColor &color, qreal devicePixelRatio)
{
    // The canvas is created at the device pixel ratio, while painting uses the logical size, so
    // the icon is sharp on high-density screens.
    QPixmap canvas = iconCanvas(size, devicePixelRatio);
    QPainter p;
    beginIconPainting(p, canvas);
    paintChatIcon(p, QRectF(0, 0, size, size), icon, color);
    p.end();
    return QIcon(canvas);
}

} // namespace velto
