#pragma once
// Colour checks on pictures the client drew or decoded: video frames, thumbnails.
// Codecs and colour conversions are lossy, so colours are compared loosely.
#include <QColor>
#include <QImage>
#include <cstdlib>

namespace velto::test {

// The mean colour of a picture, sampled every 8 pixels; invalid for an empty one.
inline QColor meanColour(const QImage &image)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Whether each channel of `a` lies within `tolerance` of `b`'s.
inline bool nearColour(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace velto::test
