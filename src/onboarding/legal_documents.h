#pragma once
// The two documents of the consent step, shipped with the application. Their last
// line points at the full text on the service's web pages.
#include <QString>

namespace velto {

enum class LegalDocument { termsOfService, privacyPolicy };

// The document's lines, each ending with a line break; the last line names
// `webOrigin` followed by "/terms" or "/privacy".
QString legalDocumentText(LegalDocument document, const QString &webOrigin);

} // namespace velto
