#include "wallet/rlp.h"

#include "foundation/errors.h"

namespace velto {

QByteArray intToMinimalBytes(const BigUint &n) { return n.toBytes(); }

QByteArray rlpEncodeLength(qsizetype length, int offset)
{
    if (length < 0)
        throw ArgumentError(QStringLiteral("negative RLP length"));
    if (length <= 55)
        return QByteArray(1, char(offset + int(length)));
    const QByteArray lengthBytes = intToMinimalBytes(BigUint(quint64(length)));
    return QByteArray(1, char(offset + 55 + int(lengthBytes.size()))) + lengthBytes;
}

QByteArray rlpEncodeBytes(const QByteArray &bytes)
{
    if (bytes.size() == 1 && quint8(bytes[0]) < 0x80)
        return bytes;
    return rlpEncodeLength(bytes.size(), 0x80) + bytes;
}

QByteArray rlpEncode(const RlpItem &item)
{
    if (const auto *bytes = std::get_if<QByteArray>(&item.value))
        return rlpEncodeBytes(*bytes);
    if (const auto *list = std::get_if<RlpItem::List>(&item.value)) {
        QByteArray payload;
        for (const RlpItem &element : *list)
            payload += rlpEncode(element);
        return rlpEncodeLength(payload.size(), 0xc0) + payload;
    }
    throw ArgumentError(QStringLiteral("rlpEncode: unsupported item type null"));
}

QString bytesToHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray hexToBytes(const QString &text)
{
    QString digits = text.startsWith(QLatin1String("0x")) ? text.mid(2) : text;
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    QByteArray out;
    out.reserve(digits.size() / 2);
    const auto nibble = [&text](QChar c) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        throw FormatError(QStringLiteral("not hexadecimal: %1").arg(text));
    };
    for (qsizetype i = 0; i < digits.size(); i += 2)
        out.append(char(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
    return out;
}

QByteArray stripLeadingZeros(const QByteArray &bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() - 1 && bytes[i] == 0)
        ++i;
    return bytes.mid(i);
}

QByteArray erc20TransferData(const QByteArray &to, const BigUint &amount)
{
    if (to.size() != 20)
        throw ArgumentError(QStringLiteral("address must be 20 bytes"));
    const QByteArray amountBytes = intToMinimalBytes(amount);
    // A longer amount would shift the call data and transfer a different figure.
    if (amountBytes.size() > 32)
        throw ArgumentError(QStringLiteral("amount does not fit 32 bytes"));
    QByteArray out = QByteArray::fromHex("a9059cbb");
    out += QByteArray(12, '\0') + to;
    out += QByteArray(32 - amountBytes.size(), '\0') + amountBytes;
    return out;
}

} // namespace velto
