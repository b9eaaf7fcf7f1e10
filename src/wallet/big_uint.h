#pragma once
// An unsigned integer of any size, for amounts and fees in their smallest unit (wei,
// token units, satoshi): 18-decimal amounts overflow 64 bits and must never pass
// through a double. Readers reject malformed text with a FormatError; a subtraction
// that would go below zero is a RangeError.
#include "foundation/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace velto {

// A figure from outside that is longer or larger than its kind can be (a chain
// quantity beyond 256 bits, a Bitcoin sum beyond all the bitcoin there is).
class QuantityRangeError : public RangeError {
public:
    using RangeError::RangeError;
    const char *typeName() const override { return "QuantityRangeError"; }
};

class BigUint {
public:
    BigUint() = default;
    BigUint(quint64 value); // NOLINT(google-explicit-constructor): a small figure is a BigUint

    // Decimal digits only (at least one); no sign, no spaces. The work grows with the
    // square of the length: bound outside text before it comes here.
    static BigUint fromDecimal(QStringView text);
    // Hexadecimal digits only (at least one, either case), without "0x"; linear in
    // the length.
    static BigUint fromHex(QStringView text);
    // Big-endian bytes; leading zeros are allowed, no bytes is 0.
    static BigUint fromBytes(QByteArrayView bytes);
    // 10^n.
    static BigUint pow10(int n);

    bool isZero() const { return m_limbs.empty(); }
    // Big-endian bytes without leading zeros; 0 gives no bytes.
    QByteArray toBytes() const;
    QString toDecimal() const;
    // Lower-case hexadecimal without leading zeros and without prefix; 0 gives "0".
    QString toHex() const;
    // The value when it fits 64 bits.
    std::optional<quint64> toU64() const;
    int bitLength() const;

    BigUint operator+(const BigUint &other) const;
    // RangeError when `other` is larger.
    BigUint operator-(const BigUint &other) const;
    BigUint operator*(const BigUint &other) const;
    // Quotient and remainder by a divisor of up to 64 bits; RangeError for 0.
    struct DivMod;
    DivMod divMod(quint64 divisor) const;
    BigUint operator/(quint64 divisor) const;
    quint64 operator%(quint64 divisor) const;

    std::strong_ordering operator<=>(const BigUint &other) const;
    bool operator==(const BigUint &other) const = default;

private:
    void trim();
    std::vector<quint32> m_limbs; // little-endian, no zero limb at the top
};

struct BigUint::DivMod {
    BigUint quotient;
    quint64 remainder = 0;
};

} // namespace velto
