/*
 * Builds the message text of the native bridge's error types and keeps each error's value
 * alongside it. The two enumeration errors turn their value into "<Type>.<name>" through a name
 * table; the others fill a fixed sentence with the raw reply as hex, the panic text or the action
 * number.
 */
#include "crypto/bridge/native_errors.h"

namespace velto {

namespace {
// The names are in enum order, so a value indexes its own name: value 2 gives "signFailed". A new
// enum value needs its name at the same position here.
const char *const kCryptoNames[] = {"badInput", "verifyFailed", "signFailed", "insufficientFunds"};
const char *const kSessionNames[] = {"badInput", "protocol", "internal"};
} // namespace

QString VeltoCryptoError::valueName(Value value)
{
    // For example, verifyFailed (1) gives "VeltoCryptoError.verifyFailed".
    return QStringLiteral("VeltoCryptoError.") + QLatin1String(kCryptoNames[value]);
}

VeltoCryptoError::VeltoCryptoError(Value value) : VeltoError(valueName(value)), m_value(value) {}

QString SessionError::valueName(Value value)
{
    return QStringLiteral("SessionError.") + QLatin1String(kSessionNames[value]);
}

SessionError::SessionError(Value value) : VeltoError(valueName(value)), m_value(value) {}

// toHex(' ') puts a space between bytes, so a reply of 0x01 0xff reads "01 ff" in the message,
// while m_raw keeps the bytes themselves.
NativeReplyError::NativeReplyError(QByteArray rawReply)
    : VeltoError(QStringLiteral("The native library sent an error reply that nothing can decode (reply bytes: %1)")
                     .arg(QString::fromLatin1(rawReply.toHex(' ')))),
      m_raw(std::move(rawReply))
{}

StreamClosedError::StreamClosedError() : VeltoError(QStringLiteral("The native library closed the reply stream")) {}

PanicError::PanicError(QString text)
    : VeltoError(QStringLiteral("The native library panicked: %1").arg(text)), m_text(std::move(text))
{}

UnsupportedActionError::UnsupportedActionError(int action)
    : VeltoError(QStringLiteral("Unsupported reply action %1 from the native library").arg(action)), m_action(action)
{}

NativeNotInitializedError::NativeNotInitializedError()
    : StateError(QStringLiteral("The native crypto bridge has not been initialised: await initCoreLib() "
                                "before calling a native function"))
{}

DisposedHandleError::DisposedHandleError()
    : StateError(QStringLiteral("The session handle has been released and can no longer be used"))
{}

} // namespace velto
