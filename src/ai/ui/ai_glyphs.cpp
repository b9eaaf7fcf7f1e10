#include "ai/ui/ai_glyphs.h"

#include "ui/widgets/velto_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velto {

void paintAiGlyph(QPainter &p, const QRectF &box, AiGlyph glyph, const QColor &color)
{
    const qreal s = std::min(box.width(), box.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(s / 24.0, s / 24.0);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(3, 3, 18, 18);
    switch (glyph) {
    case AiGlyph::Robot:
        p.drawRoundedRect(QRectF(4, 8, 16, 12), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 4));
        p.drawPoint(QPointF(12, 3.5));
        p.setBrush(color);
        p.drawEllipse(QPointF(9, 13), 1.2, 1.2);
        p.drawEllipse(QPointF(15, 13), 1.2, 1.2);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(9.5, 17), QPointF(14.5, 17));
        break;
    case AiGlyph::Cloud: {
        QPainterPath cloud;
        cloud.moveTo(7, 18);
        cloud.arcTo(QRectF(2.5, 10, 9, 8), 270, -180);
        cloud.arcTo(QRectF(7, 5, 10, 10), 160, -150);
        cloud.arcTo(QRectF(14, 9.5, 8, 8.5), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        break;
    }
    case AiGlyph::Laptop:
        p.drawRoundedRect(QRectF(5, 5, 14, 10), 1.5, 1.5);
        p.drawLine(QPointF(2.5, 18.5), QPointF(21.5, 18.5));
        break;
    case AiGlyph::CheckCircle:
        paintVeltoGlyph(p, QRectF(0, 0, 24, 24), VeltoGlyph::CheckCircle, color, GlyphWeight::Bold);
        break;
    case AiGlyph::ErrorCircle:
        p.drawEllipse(ring);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case AiGlyph::CancelCircle:
        p.drawEllipse(ring);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    case AiGlyph::PersonCheck:
        p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
        p.drawArc(QRectF(2.5, 14, 13, 12), 0, 180 * 16);
        p.drawPolyline(QPolygonF({QPointF(15, 12), QPointF(17, 14), QPointF(21, 9.5)}));
        break;
    case AiGlyph::Clock:
        paintVeltoGlyph(p, QRectF(0, 0, 24, 24), VeltoGlyph::Clock, color, GlyphWeight::Bold);
        break;
    case AiGlyph::Sync:
        p.drawArc(ring, 30 * 16, 150 * 16);
        p.drawArc(ring, 210 * 16, 150 * 16);
        p.drawPolyline(QPolygonF({QPointF(17, 4), QPointF(19.8, 7.5), QPointF(16, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(7, 20), QPointF(4.2, 16.5), QPointF(8, 15.5)}));
        break;
    case AiGlyph::TimerOff:
        p.drawEllipse(QRectF(4, 5, 16, 16));
        p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
        p.drawLine(QPointF(3, 4), QPointF(21, 22));
        break;
    }
    p.restore();
}

QIcon aiGlyphIcon(AiGlyph glyph, int size, const QColor &color)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        paintAiGlyph(p, QRectF(0, 0, size * 2, size * 2), glyph, color);
    }
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

} // namespace velto
