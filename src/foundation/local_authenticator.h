#pragma once
#include "foundation/errors.h"

#include <QString>
#include <QCoroTask>

namespace velto {

// A failure of the platform's local authentication (not a wrong answer by the user,
// which is simply `false`).
class LocalAuthError : public VeltoError {
public:
    enum class Code {
        // The device offers no local authentication (no service, no user, no prompt).
        NotAvailable,
        // Too many failed attempts; the platform refuses for now.
        LockedOut,
        Other,
    };
    LocalAuthError(Code code, const QString &message) : VeltoError(message), m_code(code) {}
    Code code() const { return m_code; }
    const char *typeName() const override { return "LocalAuthError"; }

private:
    Code m_code;
};

// How a check is asked for. Platforms honour what they can.
struct LocalAuthOptions {
    bool useErrorDialogs = true;      // the platform shows its own error dialogs
    bool stickyAuth = true;           // the request survives losing and regaining focus
    bool sensitiveTransaction = true; // marked as a sensitive transaction
    bool biometricOnly = false;       // any method the device offers is accepted
};

// The operating system's check that the person at the computer is its user.
class LocalAuthenticator {
public:
    virtual ~LocalAuthenticator() = default;
    // Whether this device offers local authentication at all.
    virtual QCoro::Task<bool> isSupported() = 0;
    // True when the user proved who they are, false when they failed or cancelled;
    // a platform failure throws LocalAuthError.
    virtual QCoro::Task<bool> authenticate(QString reason, LocalAuthOptions options = {}) = 0;
};

} // namespace velto
