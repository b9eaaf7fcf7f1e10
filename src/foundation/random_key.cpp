/*
 * Starts libsodium, fills 16 bytes from its random source and returns them hex-encoded; a failed
 * start throws rather than using another source.
 */
#include "foundation/random_key.h"
#include "foundation/codec.h"
#include "foundation/errors.h"

#include <QByteArray>
#include <sodium.h>

namespace velto {

QString newRandomKey()
{
    if (sodium_init() < 0)
        throw StateError(QStringLiteral("the secure random source is unavailable"));
    QByteArray bytes(16, Qt::Uninitialized);
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return hexEncode(bytes);
}

} // namespace velto
