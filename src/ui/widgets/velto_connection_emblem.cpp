/*
 * Paints the emblem from a side length alone. geometryFor() derives every measure from that
 * length, and paint() draws into any square area on a given painter. The widget calls paint() on
 * its own fixed square.
 */
#include "ui/widgets/velto_connection_emblem.h"

#include "ui/theme/velto_colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace velto {

VeltoConnectionEmblem::VeltoConnectionEmblem(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    // The widget is the size rounded up, never smaller than 1 pixel; paintEvent still paints in
    // the exact fractional square.
    const int side = std::max(1, int(std::ceil(size)));
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("VELTO"));
}

QSize VeltoConnectionEmblem::sizeHint() const { return size(); }

VeltoConnectionEmblem::Geometry VeltoConnectionEmblem::geometryFor(qreal s)
{
    Geometry g;
    g.ringRadius = 0.4 * s;
    // asin(0.1 s / 0.4 s) = asin(0.25), about 14.5 degrees, whatever s is.
    g.gapAngle = std::asin(0.1 * s / g.ringRadius);
    // For s = 100: the stroke is 14, the drawn circle's radius is 33 (ringDiameter 66 halved), and
    // the core radius is 5.88.
    g.strokeWidth = g.ringRadius - 0.26 * s;
    g.ringDiameter = g.ringRadius + 0.26 * s;
    g.coreRadius = 0.42 * g.strokeWidth;
    return g;
}

void VeltoConnectionEmblem::paint(QPainter &p, const QRectF &area)
{
    const qreal s = std::min(area.width(), area.height());
    if (s <= 0)
        return;
    const Geometry g = geometryFor(s);
    const QPointF c = area.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient shader(c - QPointF(g.ringRadius, g.ringRadius), c + QPointF(g.ringRadius, g.ringRadius));
    shader.setColorAt(0, argb(0xFF007B93));
    shader.setColorAt(0.45, argb(0xFF005F73));
    shader.setColorAt(1, argb(0xFF1A2F4E));
    QPen pen(QBrush(shader), g.strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    const qreal rad = g.ringDiameter / 2;
    const QRectF circle(c.x() - rad, c.y() - rad, 2 * rad, 2 * rad);
    // For the 14.5-degree gap each arc sweeps about 151 degrees; the round caps reach a further
    // half stroke into each gap.
    const qreal sweepDeg = (M_PI - 2 * g.gapAngle) * 180 / M_PI;
    const qreal gapDeg = g.gapAngle * 180 / M_PI;
    // Qt's angles run counter-clockwise from 3 o'clock: the left arc runs from just
    // left of the top gap down to just left of the bottom one, the right arc mirrors it.
    QPainterPath left;
    left.arcMoveTo(circle, 90 + gapDeg);
    left.arcTo(circle, 90 + gapDeg, sweepDeg);
    QPainterPath right;
    right.arcMoveTo(circle, -90 + gapDeg);
    right.arcTo(circle, -90 + gapDeg, sweepDeg);
    p.drawPath(left);
    p.drawPath(right);

    p.setPen(Qt::NoPen);
    p.setBrush(argb(0xFFC9A84C));
    p.drawEllipse(c, g.coreRadius, g.coreRadius);
    p.restore();
}

void VeltoConnectionEmblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(0, 0, m_size, m_size));
}

} // namespace velto
