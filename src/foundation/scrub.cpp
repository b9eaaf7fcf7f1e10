#include "foundation/scrub.h"

#include <QRegularExpression>

namespace velto {

QString scrubDiagnosticText(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // The rest of the line runs up to "\n": a "\r" of a CRLF line is removed with
    // it, so a lone "\r" cannot end the redaction early.
    static const QRegularExpression credentialWord(
        QStringLiteral("(token|secret|authorization|bearer|password|passphrase|recovery)[^\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tokenLikeRun(QStringLiteral("[A-Za-z0-9+/=_\\-]{40,}"));
    QString out = text;
    out.replace(credentialWord, QStringLiteral("[REDACTED]"));
    out.replace(tokenLikeRun, QStringLiteral("[REDACTED]"));
    return out;
}

} // namespace velto
