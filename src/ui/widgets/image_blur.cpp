#include "ui/widgets/image_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velto {

namespace {

// Dividing by the window is a multiplication: exact for sums below 2^16.
struct BlurBoxDivisor {
    explicit BlurBoxDivisor(int window) : inverse((quint64(1) << 32) / quint64(window) + 1) {}
    quint32 operator()(quint32 sum) const { return quint32((quint64(sum) * inverse) >> 32); }
    quint64 inverse;
};

quint32 blurBoxPack(const quint32 *sum, const BlurBoxDivisor &divide)
{
    return divide(sum[0]) | divide(sum[1]) << 8 | divide(sum[2]) << 16 | divide(sum[3]) << 24;
}

void blurBoxAdd(quint32 *sum, quint32 in, quint32 out)
{
    for (int ch = 0; ch < 4; ++ch)
        sum[ch] += ((in >> (8 * ch)) & 0xFF) - ((out >> (8 * ch)) & 0xFF);
}

// One box pass of radius `r` along each row, as a sliding sum.
void blurBoxRows(const QImage &src, QImage &dst, int r)
{
    const int w = src.width();
    const BlurBoxDivisor divide(2 * r + 1);
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(src.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        quint32 sum[4] = {0, 0, 0, 0};
        for (int i = -r; i <= r; ++i)
            blurBoxAdd(sum, in[std::clamp(i, 0, w - 1)], 0);
        for (int x = 0; x < w; ++x) {
            out[x] = blurBoxPack(sum, divide);
            blurBoxAdd(sum, in[std::min(x + r + 1, w - 1)], in[std::max(x - r, 0)]);
        }
    }
}

// The same down each column, row after row: every column's sum slides at once, so
// the picture is read in its memory order.
void blurBoxColumns(const QImage &src, QImage &dst, int r)
{
    const int w = src.width(), h = src.height();
    const BlurBoxDivisor divide(2 * r + 1);
    std::vector<quint32> sums(size_t(w) * 4, 0);
    const auto row = [&src, h](int y) {
        return reinterpret_cast<const quint32 *>(src.constScanLine(std::clamp(y, 0, h - 1)));
    };
    for (int i = -r; i <= r; ++i) {
        const quint32 *in = row(i);
        for (int x = 0; x < w; ++x)
            blurBoxAdd(&sums[size_t(x) * 4], in[x], 0);
    }
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<quint32 *>(dst.scanLine(y));
        const quint32 *in = row(y + r + 1);
        const quint32 *gone = row(y - r);
        for (int x = 0; x < w; ++x) {
            quint32 *sum = &sums[size_t(x) * 4];
            out[x] = blurBoxPack(sum, divide);
            blurBoxAdd(sum, in[x], gone[x]);
        }
    }
}

} // namespace

QImage gaussianBlurred(const QImage &source, qreal sigma)
{
    if (source.isNull() || sigma < 0.25)
        return source;
    QImage a = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = a.devicePixelRatio();
    qreal s = sigma * dpr;
    // A strong blur keeps no detail finer than a few pixels: it runs on the picture
    // scaled down (a side halved while the blur stays three pixels or more there)
    // and is scaled back, a sixteenth of the work at the reveal's start.
    int shrink = 1;
    while (shrink < 8 && s / (2 * shrink) >= 3.0 && a.width() >= 8 * shrink && a.height() >= 8 * shrink)
        shrink *= 2;
    const QSize full = a.size();
    if (shrink > 1) {
        a = a.scaled(full / shrink, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        s /= shrink;
    }
    QImage b(a.size(), a.format());
    // Three boxes whose widths add up to a Gaussian of this strength.
    const int r = std::clamp(int(std::lround((std::sqrt(12.0 * s * s / 3.0 + 1.0) - 1.0) / 2.0)), 1, 127);
    for (int pass = 0; pass < 3; ++pass) {
        blurBoxRows(a, b, r);
        blurBoxColumns(b, a, r);
    }
    if (shrink > 1)
        a = a.scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    a.setDevicePixelRatio(dpr);
    return a;
}

} // namespace velto
