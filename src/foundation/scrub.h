#pragma once
#include <QString>

namespace velto {

// Removes what may be a credential from a diagnostic text before it leaves the
// device: a credential word ("token", "secret", "authorization", "bearer",
// "password", "passphrase", "recovery", any letter case) together with the rest
// of its line, and every run of 40 or more base64-like characters, each become
// "[REDACTED]". An empty text stays empty.
QString scrubDiagnosticText(const QString &text);

} // namespace velto
