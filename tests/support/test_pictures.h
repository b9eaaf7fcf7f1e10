#pragma once
// Pictures made in the test, honest and hostile: solid PNGs, JPEGs (progressive
// too), HEIC and AVIF made with libheif's own encoders, and the patches that make
// their headers lie. Header-only: the executables that use it link libheif through
// the messaging area.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <libheif/heif.h>

namespace velto::test {

inline QByteArray encodedImage(const QImage &image, const char *format, int quality = -1, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline QByteArray pngOf(const QSize &size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodedImage(image, "PNG");
}

inline QByteArray jpegOf(const QSize &size, QColor colour, bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodedImage(image, "JPEG", 90, progressive);
}

// A picture of noise: its PNG is about as large as its pixels, and slow to decode.
inline QByteArray noisePng(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = 0xff000000u | (rng.generate() & 0xffffff);
    }
    return encodedImage(image, "PNG", 90);
}

// Rewrites a JPEG's frame header to claim another size; the scans stay as they were.
inline QByteArray withJpegFrameSize(QByteArray jpeg, QSize claimed)
{
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = quint8(jpeg[i + 1]);
        if (quint8(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(claimed.height() >> 8);
            jpeg[i + 6] = char(claimed.height() & 0xff);
            jpeg[i + 7] = char(claimed.width() >> 8);
            jpeg[i + 8] = char(claimed.width() & 0xff);
            break;
        }
    }
    return jpeg;
}

// A HEIC (or, with `av1`, an AVIF) picture of one colour made with libheif's own
// encoder; empty when it has none.
inline QByteArray heicOf(int w, int h, bool av1 = false)
{
    const heif_compression_format format = av1 ? heif_compression_AV1 : heif_compression_HEVC;
    if (!heif_have_encoder_for_format(format))
        return {};
    QByteArray out;
    heif_context *ctx = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    if (heif_context_get_encoder_for_format(ctx, format, &encoder).code == heif_error_Ok &&
        heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, w, h, 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t *data = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                data[y * stride + 3 * x] = 220;
                data[y * stride + 3 * x + 1] = 40;
                data[y * stride + 3 * x + 2] = 40;
            }
        heif_encoder_set_lossy_quality(encoder, 50);
        // The fastest settings each encoder knows; the other's are ignored.
        heif_encoder_set_parameter(encoder, "preset", "ultrafast");
        heif_encoder_set_parameter(encoder, "speed", "9");
        if (heif_context_encode_image(ctx, image, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer;
            writer.writer_api_version = 1;
            writer.write = [](heif_context *, const void *bytes, size_t size, void *user) {
                static_cast<QByteArray *>(user)->append(static_cast<const char *>(bytes), qsizetype(size));
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(ctx, &writer, &out);
        }
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(ctx);
    return out;
}

// Rewrites every `ispe` property of a HEIF file to claim another size; the coded
// picture stays as it was.
inline QByteArray withHeifClaimedSize(QByteArray heif, QSize claimed)
{
    for (qsizetype i = heif.indexOf("ispe"); i >= 0; i = heif.indexOf("ispe", i + 4)) {
        if (i + 16 > heif.size())
            break;
        for (int b = 0; b < 4; ++b) {
            heif[i + 8 + b] = char(quint32(claimed.width()) >> (24 - 8 * b));
            heif[i + 12 + b] = char(quint32(claimed.height()) >> (24 - 8 * b));
        }
    }
    return heif;
}

} // namespace velto::test
