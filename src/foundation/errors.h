#pragma once
#include <QString>
#include <stdexcept>
#include <string>

namespace velto {

// Base of the client's own failures. `typeName()` is what diagnostics report as
// the error's type, so it stays stable across compilers.
class VeltoError : public std::runtime_error {
public:
    explicit VeltoError(const QString &message) : std::runtime_error(message.toStdString()) {}
    explicit VeltoError(const std::string &message) : std::runtime_error(message) {}
    QString message() const { return QString::fromUtf8(what()); }
    virtual const char *typeName() const { return "VeltoError"; }
};

// The type name is the argument itself: it cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VELTO_ERROR_TYPE(Name)                                                                                         \
    class Name : public VeltoError {                                                                                   \
    public:                                                                                                            \
        using VeltoError::VeltoError;                                                                                  \
        const char *typeName() const override { return #Name; }                                                        \
    };
// NOLINTEND(bugprone-macro-parentheses)

// An operation used in a state that does not allow it (no token, not initialised, ...).
VELTO_ERROR_TYPE(StateError)
// Data that does not have the expected form (JSON, base64, UTF-8, binary records).
VELTO_ERROR_TYPE(FormatError)
// An argument the callee cannot work with.
VELTO_ERROR_TYPE(ArgumentError)
// An index or value outside its allowed range.
VELTO_ERROR_TYPE(RangeError)
// An asynchronous wait that ran out of time (not an HTTP time-out).
VELTO_ERROR_TYPE(TimeoutError)

#undef VELTO_ERROR_TYPE

// The type name and text of any exception, for diagnostics and friendly texts.
QString errorTypeName(std::exception_ptr error);
QString errorText(std::exception_ptr error);

} // namespace velto
