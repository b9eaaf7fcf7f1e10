/*
 * Decodes streamed bytes into text lines. ByteLineDecoder gathers bytes across chunks in one
 * buffer until an LF. Each finished line is decoded by decodeUtf8Lossy, which checks every
 * sequence against the ranges utf8Lead gives for its lead byte and writes U+FFFD for malformed
 * input. decodeByteLines drives next over each chunk in order and calls finish once after the last
 * chunk.
 */
#include "ai/sse_decoder.h"

#include <cstring>

namespace velto {

namespace {

// Where a lead byte's second byte must lie, and how many bytes follow it; 0: no lead byte.
struct Utf8Lead {
    int follow = 0;
    uchar lo = 0x80;
    uchar hi = 0xBF;
};

// The ranges reject overlong forms (C0, C1, E0 below A0, F0 below 90), surrogates (ED above 9F)
// and code points past U+10FFFF (F4 above 8F, F5 and up). Example: E0 80 fails at its second byte.
Utf8Lead utf8Lead(uchar b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return {1, 0x80, 0xBF};
    if (b == 0xE0)
        return {2, 0xA0, 0xBF};
    if (b == 0xED)
        return {2, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return {2, 0x80, 0xBF};
    if (b == 0xF0)
        return {3, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {3, 0x80, 0xBF};
    if (b == 0xF4)
        return {3, 0x80, 0x8F};
    return {};
}

} // namespace

QString decodeUtf8Lossy(QByteArrayView bytes)
{
    const auto *s = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype n = bytes.size();
    // n UTF-16 units always suffice: each byte gives at most one unit, and a four-byte sequence
    // gives two.
    QString out(n, Qt::Uninitialized);
    QChar *o = out.data();
    qsizetype i = 0;
    while (i < n) {
        const uchar b = s[i];
        if (b < 0x80) {
            *o++ = QChar(b);
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8Lead(b);
        if (lead.follow == 0) {
            *o++ = QChar::ReplacementCharacter;
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes. Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, "é".
        char32_t cp = b & (0x3F >> lead.follow);
        qsizetype j = i + 1;
        bool whole = true;
        for (int k = 0; k < lead.follow; ++k, ++j) {
            const uchar lo = k == 0 ? lead.lo : 0x80;
            const uchar hi = k == 0 ? lead.hi : 0xBF;
            if (j >= n || s[j] < lo || s[j] > hi) {
                whole = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        // A broken sequence gives one replacement for its valid start; the byte that
        // broke it is read again as the start of what follows.
        i = j;
        if (!whole) {
            *o++ = QChar::ReplacementCharacter;
        } else if (cp > 0xFFFF) {
            *o++ = QChar(QChar::highSurrogate(cp));
            *o++ = QChar(QChar::lowSurrogate(cp));
        } else {
            *o++ = QChar(char16_t(cp));
        }
    }
    // Trims the unused tail to the units actually written.
    out.truncate(o - out.constData());
    return out;
}

QString ByteLineDecoder::take()
{
    qsizetype size = m_buffer.size();
    // Drops one trailing CR, so CRLF lines read the same as LF lines.
    if (size > 0 && m_buffer.at(size - 1) == '\r')
        --size;
    QString line = decodeUtf8Lossy(QByteArrayView(m_buffer.constData(), size));
    // Emptied, not given back: the next line reuses the room.
    m_buffer.resize(0);
    return line;
}

std::optional<QString> ByteLineDecoder::next(QByteArrayView chunk, qsizetype &pos)
{
    if (pos >= chunk.size())
        return std::nullopt;
    const char *start = chunk.data() + pos;
    const qsizetype left = chunk.size() - pos;
    const auto *lf = static_cast<const char *>(std::memchr(start, '\n', size_t(left)));
    const qsizetype piece = lf ? lf - start : left;
    // The limit (1 MiB) is checked before appending, and the buffer is emptied before the throw.
    if (m_buffer.size() + piece > kMaxLineBytes) {
        m_buffer.resize(0);
        throw LineTooLongError(QStringLiteral("a line of the answer is longer than %1 bytes").arg(kMaxLineBytes));
    }
    m_buffer.append(start, piece);
    pos += piece;
    // No LF yet: the piece stays buffered and pos reaches the chunk's end, which ends the caller's
    // loop.
    if (!lf)
        return std::nullopt;
    // Steps past the LF itself.
    ++pos;
    return take();
}

std::optional<QString> ByteLineDecoder::finish()
{
    // An empty buffer gives nothing, so a body ending in LF yields no extra empty line.
    if (m_buffer.isEmpty())
        return std::nullopt;
    return take();
}

QCoro::AsyncGenerator<QString> decodeByteLines(QCoro::AsyncGenerator<QByteArray> bytes)
{
    ByteLineDecoder decoder;
    auto it = co_await bytes.begin();
    while (it != bytes.end()) {
        const QByteArray chunk = *it;
        qsizetype pos = 0;
        while (std::optional<QString> line = decoder.next(chunk, pos))
            co_yield *line;
        co_await ++it;
    }
    if (std::optional<QString> last = decoder.finish())
        co_yield *last;
}

} // namespace velto
