#pragma once
#include "foundation/errors.h"
#include "foundation/library_load_error.h"

#include <QByteArray>
#include <QString>

namespace velto {

// The error enumeration of the crypto, signing and wallet functions of the native
// library. An error reply carries the index of one value; the call raises it.
// Its text is "VeltoCryptoError." + the value's name.
class VeltoCryptoError : public VeltoError {
public:
    enum Value { badInput = 0, verifyFailed = 1, signFailed = 2, insufficientFunds = 3 };
    static constexpr int valueCount = 4;

    explicit VeltoCryptoError(Value value);
    Value value() const { return m_value; }
    static QString valueName(Value value);
    const char *typeName() const override { return "VeltoCryptoError"; }

private:
    Value m_value;
};

// The error enumeration of every end-to-end session function ("SessionError.protocol").
class SessionError : public VeltoError {
public:
    enum Value { badInput = 0, protocol = 1, internal = 2 };
    static constexpr int valueCount = 3;

    explicit SessionError(Value value);
    Value value() const { return m_value; }
    static QString valueName(Value value);
    const char *typeName() const override { return "SessionError"; }

private:
    Value m_value;
};

// An error reply of a function that has no error enumeration: nothing can decode
// it, so the raw reply travels with the error.
class NativeReplyError : public VeltoError {
public:
    explicit NativeReplyError(QByteArray rawReply);
    const QByteArray &rawReply() const { return m_raw; }
    const char *typeName() const override { return "NativeReplyError"; }

private:
    QByteArray m_raw;
};

// The library closed the reply stream of a call (no function is a stream).
class StreamClosedError : public VeltoError {
public:
    StreamClosedError();
    const char *typeName() const override { return "StreamClosedError"; }
};

// An unexpected failure inside the library, with the library's own text.
class PanicError : public VeltoError {
public:
    explicit PanicError(QString text);
    const QString &text() const { return m_text; }
    const char *typeName() const override { return "PanicError"; }

private:
    QString m_text;
};

// A reply whose action byte this program does not know.
class UnsupportedActionError : public VeltoError {
public:
    explicit UnsupportedActionError(int action);
    int action() const { return m_action; }
    const char *typeName() const override { return "UnsupportedActionError"; }

private:
    int m_action;
};

// Use of a session handle after it released its native object.
class DisposedHandleError : public StateError {
public:
    DisposedHandleError();
    const char *typeName() const override { return "DisposedHandleError"; }
};

// A native call before the binding was initialised (the start-up load failed or
// has not finished). Callers tell it apart by its type; diagnostics keep reporting
// it as the state error it always was.
class NativeNotInitializedError : public StateError {
public:
    NativeNotInitializedError();
    const char *typeName() const override { return "StateError"; }
};

} // namespace velto
