#pragma once
// A picture blurred with a Gaussian of strength `sigma` (in device-independent
// pixels), approached by three box passes each way (a strong one on the picture
// scaled down, which it cannot tell apart); what a widget that clears from
// blurred to sharp paints each frame from its one cached picture. Below a quarter
// pixel the picture comes back as it is.
#include <QImage>

namespace velto {

QImage gaussianBlurred(const QImage &source, qreal sigma);

} // namespace velto
