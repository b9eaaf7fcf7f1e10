#include "wallet/ui/wallet_glyphs.h"

#include "ui/widgets/icon_canvas.h"

#include <QGuiApplication>
#include <QPainterPath>

namespace velto {

namespace {

// Paints on a 24 × 24 grid scaled to `size`, with a round 1.8-unit line.
template <class Draw>
QIcon walletLineIcon(int size, const QColor &color, Draw draw)
{
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap canvas = iconCanvas(size, dpr);
    QPainter p;
    beginIconPainting(p, canvas);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    p.end();
    return QIcon(canvas);
}

} // namespace

QIcon walletGlyph(int size, const QColor &color)
{
    return walletLineIcon(size, color, [](QPainter &p) {
        p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
        p.drawRoundedRect(QRectF(14, 10, 7, 6), 1, 1);
        p.drawLine(QPointF(5, 6), QPointF(16, 3));
    });
}

QIcon verifiedGlyph(int size, const QColor &color)
{
    return walletLineIcon(size, color, [](QPainter &p) {
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        shield.lineTo(20, 11);
        shield.cubicTo(20, 16, 16.5, 19.5, 12, 21.5);
        shield.cubicTo(7.5, 19.5, 4, 16, 4, 11);
        shield.lineTo(4, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
    });
}

} // namespace velto
