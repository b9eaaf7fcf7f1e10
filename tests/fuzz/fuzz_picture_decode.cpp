// The picture decode path on any bytes, with the limits in force: the probes of
// JPEG and HEIF headers, and the decode itself into every shape. Nothing crashes,
// nothing decodes past the pixel bound, and the result always has the shape asked.
#include "fuzz_seeds.h"
#include "messaging/picture_decode.h"
#include "messaging/picture_probe.h"
#include "foundation/errors.h"
#include "test_pictures.h"

#include <QCoreApplication>
#include <QImage>
#include <cstdlib>

namespace {

// The limits every decode here runs under. The pixel bound is checked again on each result below.
velto::PictureLimits fuzzLimits()
{
    velto::PictureLimits limits;
    limits.maxPixels = 1'000'000;
    limits.maxEdge = 4096;
    limits.memoryMb = 24;
    limits.timeMs = 500;
    return limits;
}

void ensureApp()
{
    // Image plugins are found through the application's library paths.
    static int argc = 1;
    static char name[] = "fuzz_picture_decode";
    static char *argv[] = {name, nullptr};
    // The application is made once, and only when none exists yet. Its argc and argv are static
    // because QCoreApplication keeps references to them for its lifetime.
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs before the size check, and seeds() calls it too, so the application exists whichever of
    // them runs first.
    ensureApp();
    if (size == 0)
        return 0;
    // The first byte picks the shape; the rest is the file.
    const uint8_t pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // The probes' answers are thrown away. The run checks only that each one returns or throws a
    // FormatError.
    try {
        (void)velto::probeJpeg(bytes);
    } catch (const velto::FormatError &) {
    }
    try {
        (void)velto::probeHeif(bytes);
    } catch (const velto::FormatError &) {
    }
    velto::PictureRequest request;
    // The box edges run from 16 to 79. For example, pick 0x85 (133) gives a width of 16 + 133 % 64
    // = 21 and a height of 16 + 33 % 64 = 49.
    request.box = QSize(16 + pick % 64, 16 + (pick / 4) % 64);
    // Bit 7 picks Cover over Inside, and bit 6 turns on a 4-pixel corner radius.
    request.fit = pick & 0x80 ? velto::PictureRequest::Fit::Cover : velto::PictureRequest::Fit::Inside;
    request.cornerRadius = pick & 0x40 ? 4 : 0;
    const velto::PictureLimits limits = fuzzLimits();
    const velto::MediaPicture picture = velto::decodePicture(bytes, request, limits);
    if (picture.ok()) {
        const QSize s = picture.image.size();
        // The edges are widened to 64 bits before they are multiplied, so a large width times a
        // large height can't overflow int.
        if (qint64(s.width()) * s.height() > limits.maxPixels)
            std::abort();
        // A Cover result must match the box exactly, while an Inside result may be smaller but no
        // wider and no taller.
        if (request.fit == velto::PictureRequest::Fit::Cover
                ? s != request.box
                : (s.width() > request.box.width() || s.height() > request.box.height()))
            std::abort();
    } else if (!picture.image.isNull()) {
        // A failed decode must leave no image behind.
        std::abort();
    }
    return 0;
}

namespace {

// Each encoded seed gets the header byte 0x05: a 21x17 box (5 % 64 and 5 / 4 = 1), Inside, with no
// corner radius.
velto_fuzz::Bytes encoded(const QImage &image, const char *format, bool progressive = false)
{
    const QByteArray file = velto::test::encodedImage(image, format, -1, progressive);
    velto_fuzz::Bytes b{0x05};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

// Header byte 0x85 asks for a 21x49 Cover box for the 32x24 HEIC file.
velto_fuzz::Bytes heic()
{
    const QByteArray file = velto::test::heicOf(32, 24);
    velto_fuzz::Bytes b{0x85};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

} // namespace

std::vector<velto_fuzz::Bytes> velto_fuzz::seeds()
{
    ensureApp();
    // The 24x16 picture has an alpha of 200 in every pixel. The JPEG seeds convert it to RGB32
    // before encoding.
    QImage picture(24, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x)
            picture.setPixel(x, y, qRgba(x * 10, y * 15, 128, 200));
    // The hand-written seeds read as header byte 3 (a 19x16 Inside box), 1 (17x16) and 2 (18x16).
    return {encoded(picture, "PNG"),
            encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG"),
            encoded(picture.convertToFormat(QImage::Format_RGB32), "JPEG", true),
            encoded(picture, "BMP"),
            bytes("\x03GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                  "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                  "D\x01\x00;"),
            encoded(picture, "WEBP"),
            heic(),
            bytes("\x01\xff\xd8\xff\xc2\x00\x0b\x08\xff\xff\xff\xff\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f"
                  "\x00\xff\xd9"),
            bytes("\x02\x00\x00\x00\x18"
                  "ftypheic\x00\x00\x00\x00mif1heic\x00\x00\x00\x08meta")};
}
