#pragma once
// Ethereum's RLP encoding and the byte and number conversions that transfers are
// built from. Everything here is plain code: checks fail with ArgumentError, and
// hexadecimal text that is not hexadecimal with FormatError.
#include "wallet/big_uint.h"

#include <QByteArray>
#include <QString>
#include <variant>
#include <vector>

namespace velto {

// One RLP item: a byte string or a list of items. A default-made item holds
// nothing and cannot be encoded (an element that was never filled in).
struct RlpItem {
    using List = std::vector<RlpItem>;
    std::variant<std::monostate, QByteArray, List> value;

    RlpItem() = default;
    RlpItem(QByteArray bytes) : value(std::move(bytes)) {} // NOLINT(google-explicit-constructor)
    RlpItem(List items) : value(std::move(items)) {}       // NOLINT(google-explicit-constructor)
    static RlpItem list(List items = {}) { return RlpItem(std::move(items)); }
};

// Big-endian bytes without leading zeros; 0 gives no bytes.
QByteArray intToMinimalBytes(const BigUint &n);
// A single byte below 0x80 is itself; any other string its length prefix and itself.
QByteArray rlpEncodeBytes(const QByteArray &bytes);
QByteArray rlpEncode(const RlpItem &item);
// The length prefix of a payload: 0x80 (strings) or 0xc0 (lists) as `offset`.
QByteArray rlpEncodeLength(qsizetype length, int offset);
// Lower-case, two digits a byte, no prefix.
QString bytesToHex(const QByteArray &bytes);
// An optional "0x", then hexadecimal digits of either case; an odd count gets a
// leading zero. Anything else is a FormatError.
QByteArray hexToBytes(const QString &text);
// Without leading zero bytes, keeping at least the last byte.
QByteArray stripLeadingZeros(const QByteArray &bytes);
// ERC-20 transfer(to, amount): selector a9059cbb, the address as a 32-byte word and
// the amount as one. `to` must be 20 bytes and the amount fit 32 bytes.
QByteArray erc20TransferData(const QByteArray &to, const BigUint &amount);

} // namespace velto
