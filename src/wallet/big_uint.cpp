/*
 * Holds an unsigned integer of any size as 32-bit limbs, least significant first. Every result is
 * trimmed of zero limbs at the top, so zero has no limbs at all. The comparison and `toU64` depend
 * on this. Text parsers throw `FormatError`, and subtraction below zero, division by zero and
 * negative powers throw `RangeError`. Decimal output divides repeatedly by 10^19 through `divMod`,
 * and hex output goes through `toBytes`.
 */
#include "wallet/big_uint.h"

#include "foundation/errors.h"

#include <algorithm>

namespace velto {

// The low 32 bits go first: 0x1'0000'0002 becomes the limbs {2, 1}, and 0 leaves no limbs.
BigUint::BigUint(quint64 value)
{
    while (value != 0) {
        m_limbs.push_back(quint32(value));
        value >>= 32;
    }
}

void BigUint::trim()
{
    while (!m_limbs.empty() && m_limbs.back() == 0)
        m_limbs.pop_back();
}

namespace {

// Returns −1 for anything that is not an ASCII hex digit, and for a digit not below `base`. For
// example, 'a' gives 10, which base 10 rejects.
int bigUintDigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    return v < base ? v : -1;
}

// value = value * factor + add, in place.
void bigUintMulAdd(std::vector<quint32> &limbs, quint32 factor, quint32 add)
{
    // Each step fits in 64 bits: (2^32 − 1)² + (2^32 − 1) is below 2^64. With no limbs, a nonzero
    // `add` becomes the first limb and a zero one leaves the value at zero.
    quint64 carry = add;
    for (quint32 &limb : limbs) {
        const quint64 t = quint64(limb) * factor + carry;
        limb = quint32(t);
        carry = t >> 32;
    }
    if (carry != 0)
        limbs.push_back(quint32(carry));
}

// At most the first 32 characters of an outside text, for an error message: a
// figure of any length must not become a message of that length.
QString bigUintExcerpt(QStringView text)
{
    constexpr qsizetype kShown = 32;
    if (text.size() <= kShown)
        return text.toString();
    // A 40-character text shows as its first 32 characters followed by "… (40 characters)".
    return text.left(kShown).toString() + QStringLiteral("… (%1 characters)").arg(text.size());
}

[[noreturn]] void bigUintRefuse(QStringView text, const char *what)
{
    throw FormatError(QStringLiteral("not a %1 number: %2").arg(QLatin1String(what), bigUintExcerpt(text)));
}

// Decimal digits into limbs, nine at a time: the work grows with the square of the
// length, so callers bound what they read from outside.
BigUint bigUintParseDecimal(QStringView text)
{
    if (text.isEmpty())
        throw FormatError(QStringLiteral("empty decimal number"));
    std::vector<quint32> limbs;
    // `chunk` collects up to nine digits and `scale` is 10 to their count. Both stay below 10^9,
    // which fits in 32 bits. For "1234567890", the first nine digits fold in as 123456789, then
    // the trailing '0' is folded in with scale 10.
    quint32 chunk = 0;
    quint32 scale = 1;
    for (QChar c : text) {
        const int v = bigUintDigitValue(c, 10);
        if (v < 0)
            bigUintRefuse(text, "decimal");
        chunk = chunk * 10 + quint32(v);
        scale *= 10;
        if (scale == 1'000'000'000) {
            bigUintMulAdd(limbs, scale, chunk);
            chunk = 0;
            scale = 1;
        }
    }
    if (scale != 1)
        bigUintMulAdd(limbs, scale, chunk);
    // The limbs are written out as big-endian bytes and rebuilt with `fromBytes`, which trims the
    // zero limbs that leading zeros such as "000" can leave.
    QByteArray bytes;
    bytes.reserve(qsizetype(limbs.size()) * 4);
    for (auto it = limbs.rbegin(); it != limbs.rend(); ++it)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((*it >> shift) & 0xff));
    return BigUint::fromBytes(bytes);
}

} // namespace

BigUint BigUint::fromDecimal(QStringView text) { return bigUintParseDecimal(text); }

BigUint BigUint::fromHex(QStringView text)
{
    // Each digit is four bits of its own: one pass from the end, linear in the length.
    if (text.isEmpty())
        throw FormatError(QStringLiteral("empty hexadecimal number"));
    BigUint out;
    // Eight digits fill one limb. For "1f", 'f' lands at bits 0–3 and '1' at bits 4–7 of limb 0,
    // giving 0x1f.
    out.m_limbs.assign(size_t((text.size() + 7) / 8), 0);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int v = bigUintDigitValue(text[text.size() - 1 - i], 16);
        if (v < 0)
            bigUintRefuse(text, "hexadecimal");
        out.m_limbs[size_t(i / 8)] |= quint32(v) << (4 * (i % 8));
    }
    out.trim();
    return out;
}

BigUint BigUint::fromBytes(QByteArrayView bytes)
{
    BigUint out;
    const qsizetype n = bytes.size();
    out.m_limbs.assign(size_t((n + 3) / 4), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype fromEnd = n - 1 - i;
        // The last byte is the least significant one: the bytes 01 02 03 04 05 give the limbs
        // {0x02030405, 0x01}. An empty view gives zero.
        out.m_limbs[size_t(fromEnd / 4)] |= quint32(quint8(bytes[i])) << (8 * (fromEnd % 4));
    }
    out.trim();
    return out;
}

BigUint BigUint::pow10(int n)
{
    if (n < 0)
        throw RangeError(QStringLiteral("negative power of ten"));
    BigUint out(1);
    // Each step multiplies by 10 in place, so the cost grows with n times the length of the
    // result.
    for (int i = 0; i < n; ++i)
        bigUintMulAdd(out.m_limbs, 10, 0);
    return out;
}

QByteArray BigUint::toBytes() const
{
    QByteArray out;
    out.reserve(qsizetype(m_limbs.size()) * 4);
    for (auto it = m_limbs.rbegin(); it != m_limbs.rend(); ++it)
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char b = char((*it >> shift) & 0xff);
            // Leading zero bytes are skipped, so the first byte is never zero and zero gives an
            // empty array.
            if (out.isEmpty() && b == 0)
                continue;
            out.append(b);
        }
    return out;
}

QString BigUint::toDecimal() const
{
    if (isZero())
        return QStringLiteral("0");
    // Nineteen digits at a time: 10^19 is the largest power of ten below 2^64.
    constexpr quint64 kChunk = 10'000'000'000'000'000'000ULL;
    QString out;
    BigUint rest = *this;
    while (!rest.isZero()) {
        const DivMod dm = rest.divMod(kChunk);
        QString part = QString::number(dm.remainder);
        // Every chunk except the most significant one is padded to 19 digits. For 10^19 + 5, the
        // first pass gives "0000000000000000005" and the second gives "1", which together read
        // "10000000000000000005".
        if (!dm.quotient.isZero())
            part = part.rightJustified(19, QLatin1Char('0'));
        out.prepend(part);
        rest = dm.quotient;
    }
    return out;
}

QString BigUint::toHex() const
{
    if (isZero())
        return QStringLiteral("0");
    QString out = QString::fromLatin1(toBytes().toHex());
    // Since the first byte is not zero, at most one leading '0' nibble can appear. For example,
    // 0x0abc prints as "abc".
    if (out.startsWith(QLatin1Char('0')))
        out.remove(0, 1);
    return out;
}

std::optional<quint64> BigUint::toU64() const
{
    // Two trimmed limbs fit in 64 bits; a third limb always means a larger value.
    if (m_limbs.size() > 2)
        return std::nullopt;
    quint64 v = 0;
    for (size_t i = m_limbs.size(); i-- > 0;)
        v = (v << 32) | m_limbs[i];
    return v;
}

int BigUint::bitLength() const
{
    if (isZero())
        return 0;
    int top = 0;
    // The limbs {0, 5} give top = 3 (5 is binary 101) and a bit length of 32 + 3 = 35.
    for (quint32 v = m_limbs.back(); v != 0; v >>= 1)
        ++top;
    return int(m_limbs.size() - 1) * 32 + top;
}

BigUint BigUint::operator+(const BigUint &other) const
{
    BigUint out;
    const size_t n = std::max(m_limbs.size(), other.m_limbs.size());
    // One extra limb holds the final carry. `trim` removes it when it is zero.
    out.m_limbs.resize(n + 1, 0);
    quint64 carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const quint64 t = quint64(i < m_limbs.size() ? m_limbs[i] : 0) +
                          quint64(i < other.m_limbs.size() ? other.m_limbs[i] : 0) + carry;
        out.m_limbs[i] = quint32(t);
        carry = t >> 32;
    }
    out.m_limbs[n] = quint32(carry);
    out.trim();
    return out;
}

BigUint BigUint::operator-(const BigUint &other) const
{
    if (*this < other)
        throw RangeError(QStringLiteral("%1 - %2 is below zero").arg(toDecimal(), other.toDecimal()));
    BigUint out = *this;
    qint64 borrow = 0;
    // The check above guarantees that `other` has no more limbs than this value, and that no
    // borrow remains past the top limb.
    for (size_t i = 0; i < out.m_limbs.size(); ++i) {
        qint64 t = qint64(out.m_limbs[i]) - qint64(i < other.m_limbs.size() ? other.m_limbs[i] : 0) - borrow;
        borrow = t < 0 ? 1 : 0;
        if (t < 0)
            t += qint64(1) << 32;
        out.m_limbs[i] = quint32(t);
    }
    out.trim();
    return out;
}

BigUint BigUint::operator*(const BigUint &other) const
{
    if (isZero() || other.isZero())
        return {};
    BigUint out;
    out.m_limbs.assign(m_limbs.size() + other.m_limbs.size(), 0);
    for (size_t i = 0; i < m_limbs.size(); ++i) {
        quint64 carry = 0;
        for (size_t j = 0; j < other.m_limbs.size(); ++j) {
            // The value stays below 2^64: (2^32 − 1)² + 2 · (2^32 − 1) = 2^64 − 1.
            const quint64 t = quint64(m_limbs[i]) * other.m_limbs[j] + out.m_limbs[i + j] + carry;
            out.m_limbs[i + j] = quint32(t);
            carry = t >> 32;
        }
        out.m_limbs[i + other.m_limbs.size()] = quint32(carry);
    }
    out.trim();
    return out;
}

BigUint::DivMod BigUint::divMod(quint64 divisor) const
{
    if (divisor == 0)
        throw RangeError(QStringLiteral("division by zero"));
    DivMod out;
    out.quotient.m_limbs.assign(m_limbs.size(), 0);
    // `rem` is always below the divisor, so shifting it by 32 and adding a limb needs up to 96
    // bits, which a 128-bit integer holds.
    unsigned __int128 rem = 0;
    for (size_t i = m_limbs.size(); i-- > 0;) {
        const unsigned __int128 cur = (rem << 32) | m_limbs[i];
        out.quotient.m_limbs[i] = quint32(cur / divisor);
        rem = cur % divisor;
    }
    out.quotient.trim();
    out.remainder = quint64(rem);
    return out;
}

BigUint BigUint::operator/(quint64 divisor) const { return divMod(divisor).quotient; }

quint64 BigUint::operator%(quint64 divisor) const { return divMod(divisor).remainder; }

std::strong_ordering BigUint::operator<=>(const BigUint &other) const
{
    // This is correct only because every value is trimmed, so more limbs always means a larger
    // number. Equal counts are then compared from the top limb down.
    if (m_limbs.size() != other.m_limbs.size())
        return m_limbs.size() <=> other.m_limbs.size();
    for (size_t i = m_limbs.size(); i-- > 0;)
        if (m_limbs[i] != other.m_limbs[i])
            return m_limbs[i] <=> other.m_limbs[i];
    return std::strong_ordering::equal;
}

} // namespace velto
