#pragma once
// The call screens' icons, painted in code at any size and colour.
#include <QColor>
#include <QPixmap>

namespace velto {

enum class CallIcon { phone, hangUp, mic, micOff, camera, person, info, check };

QPixmap callIconPixmap(CallIcon icon, int size, const QColor &colour, qreal dpr = 1.0);

enum class SealStar { filled, half, outlined };

// A five-pointed star with rounded corners, centred in `box`.
void paintSealStar(QPainter &p, const QRectF &box, SealStar kind, const QColor &colour);

} // namespace velto
