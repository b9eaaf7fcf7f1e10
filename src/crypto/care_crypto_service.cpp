#include "crypto/care_crypto_service.h"
#include "foundation/codec.h"

namespace velto {

namespace {
const QString kKind = QStringLiteral("care_label");
} // namespace

QCoro::Task<QString> CareCryptoService::sealLabelHex(QString label, QString spaceId, QString itemId)
{
    const QString sealed = co_await m_crypto->encrypt(std::move(label), kKind, spaceId, itemId);
    // Decoding then hex-encoding changes only how the sealed bytes are written.
    co_return hexEncode(base64UrlDecode(sealed));
}

QCoro::Task<std::optional<QString>> CareCryptoService::openLabelHex(QString hex, QString spaceId, QString itemId)
{
    // Empty text means no label, and decrypt is not called.
    if (hex.isEmpty())
        co_return std::nullopt;
    QByteArray bytes;
    try {
        bytes = hexDecode(hex); // either case; odd length or a non-hex pair fails
    } catch (const FormatError &) {
        co_return std::nullopt;
    }
    co_return co_await m_crypto->decrypt(base64UrlNoPad(bytes), kKind, spaceId, itemId);
}

} // namespace velto
