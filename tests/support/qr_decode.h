#pragma once
// Reads a QR code back from an image the client painted (tests only; zxing-cpp).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
// zxing's error helpers are macros that would shadow the client's own error types.
#undef FormatError
#undef ChecksumError
#undef UnsupportedError

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <optional>

namespace velto::test {

// The bytes of the one QR code in `image` (drawn over white first, so a
// transparent ground reads as light), or nothing when none is found.
inline std::optional<QByteArray> decodeQr(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_ARGB32_Premultiplied);
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, image);
    }
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const auto &bytes = result.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace velto::test
