/*
 * Converts bytes to and from base64 (standard alphabet, padded), base64url (unpadded output,
 * padding optional on input) and hex, and checks UTF-8 strictly. Encoding walks whole three-byte
 * groups and then the one or two bytes left over. Both base64 decoders go through decodePadded
 * with a reverse lookup table for their alphabet, and it rejects any text that could have more
 * than one reading. Malformed input throws FormatError naming the format and, where it applies,
 * the position.
 */
#include "foundation/codec.h"
#include "foundation/errors.h"

#include <QStringDecoder>
#include <QUrl>
#include <array>

namespace velto {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::array<int8_t, 256> reverseTable(const char *alphabet)
{
    // Every byte outside the alphabet maps to -1, which decodePadded treats as invalid.
    std::array<int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}

QString encode(const QByteArray &bytes, const char *alphabet, bool pad)
{
    QString out;
    // Room for the padded length: 4 characters per started group of 3 bytes, so 5 bytes give 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype i = 0;
    // i + 2 < size takes only whole groups; 5 bytes run one group and leave a rest of 2.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes from the highest down.
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        out += QLatin1Char(alphabet[(v >> 6) & 63]);
        out += QLatin1Char(alphabet[v & 63]);
    }
    const qsizetype rest = bytes.size() - i;
    // One leftover byte gives two characters, the second ending in 4 zero bits; two leftover bytes
    // give three characters, the last ending in 2 zero bits.
    if (rest == 1) {
        const uint32_t v = p[i] << 16;
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        if (pad)
            out += QStringLiteral("==");
    } else if (rest == 2) {
        const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        out += QLatin1Char(alphabet[(v >> 6) & 63]);
        if (pad)
            out += QLatin1Char('=');
    }
    return out;
}

// Decodes padded text of a multiple of four characters. Non-zero bits left over
// in the last character are rejected so that every value has one encoding.
QByteArray decodePadded(const QString &text, const std::array<int8_t, 256> &table, const char *what)
{
    if (text.size() % 4 != 0)
        throw FormatError(
            QStringLiteral("%1: length %2 is not a multiple of four").arg(QLatin1String(what)).arg(text.size()));
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; i += 4) {
        int v[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            const QChar c = text[i + j];
            // '=' counts as padding only in the last two places of the final group; any character
            // after a '=' fails the check below, so "ab=c" is rejected.
            if (c == QLatin1Char('=') && i + 4 == n && j >= 2) {
                v[j] = 0;
                ++padding;
                continue;
            }
            // Checking c.unicode() > 0xff first keeps the index inside the 256-entry table.
            if (padding > 0 || c.unicode() > 0xff || table[c.unicode()] < 0)
                throw FormatError(QStringLiteral("%1: invalid character at %2").arg(QLatin1String(what)).arg(i + j));
            v[j] = static_cast<unsigned char>(table[c.unicode()]); // not negative: checked above
        }
        const uint32_t w = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out += char((w >> 16) & 0xff);
        if (padding < 2)
            out += char((w >> 8) & 0xff);
        if (padding < 1)
            out += char(w & 0xff);
        // The bits padding leaves unused must be zero. Example: "QQ==" decodes to the single byte
        // 0x41, while "QR==" would give the same byte with a leftover bit set and is rejected.
        if ((padding == 2 && (w & 0xffff)) || (padding == 1 && (w & 0xff)))
            throw FormatError(QStringLiteral("%1: non-canonical trailing bits").arg(QLatin1String(what)));
    }
    return out;
}

} // namespace

QString base64Encode(const QByteArray &bytes) { return encode(bytes, kStd, true); }

QByteArray base64Decode(const QString &text)
{
    // Built once on first call; initialisation of a function-local static is thread-safe in C++11
    // and later.
    static const auto table = reverseTable(kStd);
    return decodePadded(text, table, "base64");
}

QString base64UrlNoPad(const QByteArray &bytes) { return encode(bytes, kUrl, false); }

QByteArray base64UrlDecode(const QString &text)
{
    static const auto table = reverseTable(kUrl);
    QString padded = text;
    // Text holding any '=' passes as it is and must then be fully padded. Otherwise padding is
    // added: a length of 4k+1 fits no byte count, while 4k+2 and 4k+3 get two and one '='
    // respectively.
    if (!padded.contains(QLatin1Char('='))) {
        if (padded.size() % 4 == 1)
            throw FormatError(QStringLiteral("base64url: impossible length %1").arg(text.size()));
        while (padded.size() % 4 != 0)
            padded += QLatin1Char('=');
    }
    return decodePadded(padded, table, "base64url");
}

// toHex produces lowercase; hexDecode accepts either case.
QString hexEncode(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex()); }

QByteArray hexDecode(const QString &text)
{
    if (text.size() % 2 != 0)
        throw FormatError(QStringLiteral("hex: odd length %1").arg(text.size()));
    QByteArray out;
    out.reserve(text.size() / 2);
    // A non-hex character throws with its index, so "0g" fails at 1.
    auto nibble = [&](qsizetype i) {
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw FormatError(QStringLiteral("hex: invalid character at %1").arg(i));
    };
    for (qsizetype i = 0; i < text.size(); i += 2)
        out += char((nibble(i) << 4) | nibble(i + 1));
    return out;
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        // The lead byte's high bits give the sequence length; a continuation byte (10xxxxxx) or a
        // byte from 0xf8 up cannot start a sequence.
        if ((c & 0xe0) == 0xc0) {
            len = 2;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            len = 3;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the input is invalid.
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3f);
        }
        // Overlong forms (C0 80 for U+0000, for example), values above U+10FFFF and UTF-16
        // surrogate values are rejected.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

QString utf8Decode(const QByteArray &bytes)
{
    // Validating first makes malformed bytes throw, where fromUtf8 alone would substitute U+FFFD.
    if (!isValidUtf8(bytes))
        throw FormatError(QStringLiteral("malformed UTF-8"));
    return QString::fromUtf8(bytes);
}

QString leftWholeChars(const QString &text, qsizetype n)
{
    // Cuts to n UTF-16 units but never inside a surrogate pair: when unit n-1 opens a pair, the
    // cut falls before it, so the result can be n-1 long.
    if (n >= text.size())
        return text;
    if (n <= 0)
        return QString();
    return text.left(text.at(n - 1).isHighSurrogate() ? n - 1 : n);
}

QString pathSegment(const QString &value)
{
    // "." and ".." would be resolved away as dot-segments, escaped or not: their dots are
    // escaped here, and the REST client refuses a path holding either.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QStringLiteral("%2E"));
    // toPercentEncoding escapes everything but unreserved characters, so a '/' or '?' in the value
    // cannot split or end the path.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace velto
