/*
 * Loads one of the two consent documents from the resources compiled into the application and
 * fills in the link to its full text from the given web origin.
 */
#include "onboarding/legal_documents.h"

#include <QFile>

static void initLegalResources() { Q_INIT_RESOURCE(onboarding); }

namespace velto {

QString legalDocumentText(LegalDocument document, const QString &webOrigin)
{
    initLegalResources();
    const bool terms = document == LegalDocument::termsOfService;
    QFile file(terms ? QStringLiteral(":/velto/legal/terms_of_service.txt")
                     : QStringLiteral(":/velto/legal/privacy_policy.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString(); // resources are linked in: only a broken build lands here
    // Trailing slashes are stripped first, so an origin given as "O/" or "O//" still yields
    // "O/terms", with exactly one slash before the path.
    QString origin = webOrigin;
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("{{FULL_TEXT_URL}}"),
                 origin + (terms ? QStringLiteral("/terms") : QStringLiteral("/privacy")));
    return text;
}

} // namespace velto
