/*
 * Paints the call screens' solid icons and the seal star with QPainter paths, so they scale to any
 * pixel size and colour. Shapes are drawn in a unit box. callIconPixmap scales that box up to the
 * requested size before drawing, so every coordinate and the 0.09 stroke width stay proportional
 * to the icon. The handset path is shared: the phone icon fills it as is, and hang-up fills the
 * same path rotated. paintSealStar draws straight into the caller's painter. It wraps its pen,
 * brush and clip changes in save and restore, so the caller's painter state comes back unchanged.
 */
#include "calls/ui/call_icons.h"

#include "ui/widgets/icon_canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velto {

namespace {

// A telephone handset lying on its back, in a unit box.
QPainterPath handset()
{
    // Coordinates run 0 to 1 on both axes, so the caller's transform sets the size. The outline
    // runs from the earpiece down the curved grip to the mouthpiece and back along the inner edge.
    QPainterPath p;
    p.moveTo(0.22, 0.12);
    p.cubicTo(0.12, 0.14, 0.08, 0.26, 0.12, 0.38);
    p.cubicTo(0.24, 0.66, 0.36, 0.78, 0.62, 0.88);
    p.cubicTo(0.74, 0.92, 0.86, 0.88, 0.88, 0.78);
    p.lineTo(0.88, 0.68);
    p.lineTo(0.70, 0.60);
    p.lineTo(0.60, 0.68);
    p.cubicTo(0.48, 0.62, 0.38, 0.52, 0.32, 0.40);
    p.lineTo(0.40, 0.30);
    p.lineTo(0.32, 0.12);
    p.closeSubpath();
    return p;
}

QPainterPath starPath(const QRectF &box)
{
    QPainterPath path;
    const QPointF c = box.center();
    const double outer = box.width() / 2, inner = outer * 0.45;
    // Ten vertices alternate between outer tips (even i) and inner notches (odd i), 36° apart,
    // starting straight up at -90°. For a 40 px wide box the tips sit 20 px from the centre and
    // the notches 9 px (20 × 0.45). Only the width sets the radius.
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 ? inner : outer;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

} // namespace

void paintSealStar(QPainter &p, const QRectF &box, SealStar kind, const QColor &colour)
{
    // The pen stroke is round-joined and 8% of the box width, so a 40 px star gets a 3.2 px
    // outline.
    const QPainterPath star = starPath(box);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Rounded corners: a round-joined outline around the shape.
    p.setPen(QPen(colour, box.width() * 0.08, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (kind == SealStar::filled) {
        p.setBrush(colour);
        p.drawPath(star);
    } else if (kind == SealStar::half) {
        p.setBrush(Qt::NoBrush);
        p.drawPath(star);
        // The half star draws the outline first, then fills only the left half through a clip
        // rectangle. The clip stays inside the save, so restore removes it.
        p.setClipRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
        p.setBrush(colour);
        p.drawPath(star);
    } else {
        p.setBrush(Qt::NoBrush);
        p.drawPath(star);
    }
    p.restore();
}

QPixmap callIconPixmap(CallIcon icon, int size, const QColor &colour, qreal dpr)
{
    QPixmap out = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, out);
    const double s = size;
    // From here on, 1.0 means the full icon size: a 28 px icon turns the 0.09 pen into about 2.5
    // px.
    p.scale(s, s);
    const QPen line(colour, 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case CallIcon::phone:
        p.fillPath(handset(), colour);
        break;
    case CallIcon::hangUp:
        // Translating, rotating 135° and translating back turns the handset about the box centre
        // (0.5, 0.5) and lands that centre at (0.5, 0.55), so the tilted handset sits slightly
        // lower.
        p.translate(0.5, 0.55);
        p.rotate(135);
        p.translate(-0.5, -0.5);
        p.fillPath(handset(), colour);
        break;
    case CallIcon::mic:
    case CallIcon::micOff:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(0.38, 0.12, 0.24, 0.46), 0.12, 0.12);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // Arc angles are in sixteenths of a degree. The arc starts at 180° and sweeps 180°
        // counter-clockwise, tracing the lower half of the ellipse as the cradle under the
        // capsule.
        p.drawArc(QRectF(0.26, 0.28, 0.48, 0.42), 180 * 16, 180 * 16);
        p.drawLine(QPointF(0.5, 0.70), QPointF(0.5, 0.86));
        // The off variant is the same microphone with a diagonal stroke drawn over it in the same
        // pen.
        if (icon == CallIcon::micOff)
            p.drawLine(QPointF(0.18, 0.14), QPointF(0.82, 0.86));
        break;
    case CallIcon::camera:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(0.10, 0.28, 0.56, 0.44), 0.08, 0.08);
        p.drawPolygon(QPolygonF({QPointF(0.70, 0.44), QPointF(0.90, 0.32), QPointF(0.90, 0.68), QPointF(0.70, 0.56)}));
        break;
    case CallIcon::person:
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(0.34, 0.14, 0.32, 0.32));
        // The chord keeps the upper half of a circle whose top is at 0.54. This gives the
        // shoulders from y 0.54 down to the flat edge at 0.86.
        p.drawChord(QRectF(0.18, 0.54, 0.64, 0.64), 0, 180 * 16);
        break;
    }
    return out;
}

} // namespace velto
