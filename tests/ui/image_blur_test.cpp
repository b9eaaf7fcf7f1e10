/*
 * Checks gaussianBlurred against a slow reference blur. trueGaussian convolves one byte channel of
 * a premultiplied image with a normalized Gaussian kernel, first along rows into a buffer and then
 * down columns from that buffer, repeating the edge pixels. The test paints black bars on white
 * and gives the image a device pixel ratio of 2. It then compares every channel of every pixel for
 * three sigmas, bounding both the mean and the worst difference.
 */
#include "ui/widgets/image_blur.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace velto;

namespace {

// The blur the box passes stand for: a true Gaussian, one channel of the premultiplied
// picture at a time, with the edge pixels repeated.
std::vector<double> trueGaussian(const QImage &image, double sigma, int channel)
{
    const int w = image.width(), h = image.height();
    // Three sigmas on each side: the test's 1.5, doubled to 3, gives a radius of 9 and a kernel of
    // 19 taps.
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> kernel(size_t(2 * radius + 1));
    double total = 0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[size_t(i) + size_t(radius)] = std::exp(-double(i * i) / (2 * sigma * sigma));
    // Dividing by the sum makes the taps add to 1, so a flat region keeps its value.
    for (double &k : kernel)
        k /= total;
    const auto value = [&](int x, int y) {
        const QRgb px =
            reinterpret_cast<const QRgb *>(image.constScanLine(std::clamp(y, 0, h - 1)))[std::clamp(x, 0, w - 1)];
        // In a QRgb, channel 0 is blue, 1 green, 2 red and 3 alpha.
        return double((px >> (8 * channel)) & 0xFF);
    };
    std::vector<double> rows(size_t(w) * h), out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[size_t(i) + size_t(radius)] * value(x + i, y);
            rows[size_t(y) * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[size_t(i) + size_t(radius)] * rows[size_t(std::clamp(y + i, 0, h - 1)) * w + x];
            out[size_t(y) * w + x] = sum;
        }
    return out;
}

} // namespace

TEST(ImageBlur, WeakAndStrongBlursStayCloseToATrueGaussian)
{
    // Text-like strokes on a card, at a device pixel ratio of 2: a weak blur runs on
    // the picture itself, a strong one on the picture scaled down and back.
    QImage source(240, 96, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::white);
    {
        QPainter p(&source);
        for (int x = 10; x < 230; x += 14)
            p.fillRect(QRect(x, 20 + (x % 3) * 8, 6, 40), Qt::black);
    }
    source.setDevicePixelRatio(2);
    for (const qreal sigma : {1.5, 4.0, 8.0}) {
        SCOPED_TRACE(sigma);
        const QImage blurred = gaussianBlurred(source, sigma);
        ASSERT_EQ(blurred.size(), source.size());
        EXPECT_EQ(blurred.devicePixelRatio(), 2);
        double worst = 0;
        double mean = 0;
        for (int channel = 0; channel < 4; ++channel) {
            // The reference gets twice sigma because the image's device pixel ratio is 2, so the
            // test treats sigma as measured in logical pixels.
            const std::vector<double> expected = trueGaussian(source, sigma * 2, channel);
            for (int y = 0; y < source.height(); ++y)
                for (int x = 0; x < source.width(); ++x) {
                    const QRgb px = reinterpret_cast<const QRgb *>(blurred.constScanLine(y))[x];
                    const double d =
                        std::abs(double((px >> (8 * channel)) & 0xFF) - expected[size_t(y) * source.width() + x]);
                    worst = std::max(worst, d);
                    mean += d;
                }
        }
        // This averages over 4 channels of 240 by 96 pixels, which is 92160 differences.
        mean /= 4.0 * source.width() * source.height();
        EXPECT_LT(mean, 5.0);
        EXPECT_LT(worst, 32.0);
    }
}
