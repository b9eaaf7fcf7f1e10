#pragma once
#include <QPainter>
#include <QPixmap>

namespace velto {

// A transparent square canvas for an icon painted in code, at the screen's pixel
// ratio, and an antialiased painter on it.
inline QPixmap iconCanvas(int size, qreal dpr)
{
    QPixmap out(QSize(size, size) * dpr);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    return out;
}

inline void beginIconPainting(QPainter &painter, QPixmap &canvas)
{
    painter.begin(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
}

} // namespace velto
