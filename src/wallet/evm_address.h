#pragma once
// The mixed-case checksum of Base (EVM) addresses: the letters of the 40 hex digits
// are upper case exactly where the Keccak-256 of the lower-case digits has a nibble
// of 8 or more.
#include <QString>
#include <QCoroTask>

namespace velto {

// Whether `address` ("0x" and 40 hexadecimal digits) is in one case throughout (no
// checksum given) or its mixed case is the correct checksum. Anything that is not
// such an address is an ArgumentError; a native library that does not answer throws.
QCoro::Task<bool> hasValidEvmChecksum(QString address);

} // namespace velto
