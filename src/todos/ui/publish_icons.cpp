#include "todos/ui/publish_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velto {

PublishIcon publishPlatformIcon(const QString &platform)
{
    if (platform == QLatin1String("youtube"))
        return PublishIcon::Player;
    if (platform == QLatin1String("tiktok"))
        return PublishIcon::Note;
    if (platform == QLatin1String("instagram"))
        return PublishIcon::Camera;
    return PublishIcon::Globe;
}

namespace {

// Draws on a 24-unit square.
void paintPublishIcon(QPainter &p, PublishIcon icon, const QColor &colour)
{
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case PublishIcon::Player: {
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 3, 3);
        QPainterPath play;
        play.moveTo(10, 9);
        play.lineTo(15, 12);
        play.lineTo(10, 15);
        play.closeSubpath();
        p.setBrush(colour);
        p.drawPath(play);
        break;
    }
    case PublishIcon::Note:
        p.drawLine(QPointF(14, 4), QPointF(14, 16.5));
        p.drawLine(QPointF(14, 4), QPointF(18.5, 6.5));
        p.setBrush(colour);
        p.drawEllipse(QPointF(11, 17), 3, 2.5);
        break;
    case PublishIcon::Camera:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 5, 5);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        p.setBrush(colour);
        p.drawEllipse(QPointF(17, 7), 0.8, 0.8);
        break;
    case PublishIcon::Globe:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawEllipse(QPointF(12, 12), 3.8, 8.5);
        p.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
        break;
    }
}

} // namespace

QIcon publishIcon(PublishIcon icon, int size, const QColor &colour)
{
    QIcon out;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        paintPublishIcon(p, icon, colour);
        p.end();
        out.addPixmap(pixmap);
    }
    return out;
}

} // namespace velto
