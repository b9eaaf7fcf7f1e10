#pragma once
// The call screens' solid icons for the controls on coloured circles, painted in code
// at any size and colour; line icons come from the shared set.
#include <QColor>
#include <QPixmap>

namespace velto {

enum class CallIcon { phone, hangUp, mic, micOff, camera, person };

QPixmap callIconPixmap(CallIcon icon, int size, const QColor &colour, qreal dpr = 1.0);

enum class SealStar { filled, half, outlined };

// A five-pointed star with rounded corners, centred in `box`.
void paintSealStar(QPainter &p, const QRectF &box, SealStar kind, const QColor &colour);

} // namespace velto
