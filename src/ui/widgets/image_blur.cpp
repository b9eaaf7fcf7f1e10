#include "ui/widgets/image_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto {

namespace {

// One box pass of radius `r` along rows (or, with `vertical`, columns).
void blurBoxPass(const QImage &src, QImage &dst, int r, bool vertical)
{
    const int w = src.width(), h = src.height();
    const int lines = vertical ? w : h;
    const int len = vertical ? h : w;
    const int window = 2 * r + 1;
    std::vector<quint32> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        const auto px = [&](int i) -> quint32 {
            return vertical ? reinterpret_cast<const quint32 *>(src.constScanLine(i))[l]
                            : reinterpret_cast<const quint32 *>(src.constScanLine(l))[i];
        };
        quint32 sum[4] = {0, 0, 0, 0};
        const auto add = [&sum](quint32 p, int sign) {
            for (int ch = 0; ch < 4; ++ch)
                sum[ch] += quint32(sign * int((p >> (8 * ch)) & 0xFF));
        };
        for (int i = -r; i <= r; ++i)
            add(px(std::clamp(i, 0, len - 1)), 1);
        for (int i = 0; i < len; ++i) {
            quint32 out = 0;
            for (int ch = 0; ch < 4; ++ch)
                out |= (sum[ch] / quint32(window)) << (8 * ch);
            line[size_t(i)] = out;
            add(px(std::min(i + r + 1, len - 1)), 1);
            add(px(std::max(i - r, 0)), -1);
        }
        for (int i = 0; i < len; ++i) {
            if (vertical)
                reinterpret_cast<quint32 *>(dst.scanLine(i))[l] = line[size_t(i)];
            else
                reinterpret_cast<quint32 *>(dst.scanLine(l))[i] = line[size_t(i)];
        }
    }
}

} // namespace

QImage gaussianBlurred(const QImage &source, qreal sigma)
{
    if (source.isNull() || sigma < 0.25)
        return source;
    QImage a = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage b(a.size(), a.format());
    b.setDevicePixelRatio(a.devicePixelRatio());
    // Three boxes whose widths add up to a Gaussian of this strength.
    const qreal s = sigma * a.devicePixelRatio();
    const int r = std::max(1, int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0)));
    for (int pass = 0; pass < 3; ++pass) {
        blurBoxPass(a, b, r, false);
        blurBoxPass(b, a, r, true);
    }
    return a;
}

} // namespace velto
