#include "wallet/evm_address.h"

#include "crypto/bridge/native_api.h"
#include "foundation/errors.h"

#include <QRegularExpression>

namespace velto {

QCoro::Task<bool> hasValidEvmChecksum(QString address)
{
    static const QRegularExpression shape(QStringLiteral("^0x[0-9a-fA-F]{40}$"));
    if (!shape.match(address).hasMatch())
        throw ArgumentError(QStringLiteral("not a 0x address of 40 hexadecimal digits"));
    const QString digits = address.mid(2);
    if (digits == digits.toLower() || digits == digits.toUpper())
        co_return true;
    const QByteArray hash = co_await walletKeccak256(digits.toLower().toLatin1());
    if (hash.size() != 32)
        throw FormatError(QStringLiteral("a Keccak-256 digest of %1 bytes").arg(hash.size()));
    for (int i = 0; i < 40; ++i) {
        const QChar ch = digits.at(i);
        if (!ch.isLetter())
            continue;
        const auto byte = static_cast<unsigned char>(hash.at(i / 2));
        const int nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0f;
        if (ch.isUpper() != (nibble >= 8))
            co_return false;
    }
    co_return true;
}

} // namespace velto
