#include "ai/ui/ai_honesty_footer.h"

#include "ai/ai_texts.h"
#include "ai/ui/provider_consent_sheet.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velto {

QString AiHonestyFooter::textFor(const QString &providerLabel, bool isLocal, const QString &remoteHost)
{
    if (isLocal)
        return ai_text::footerLocal();
    if (!remoteHost.isEmpty()) {
        QString text = ai_text::footerRemote(consentHostLabel(remoteHost));
        if (isPlainHttp(remoteHost))
            text += ai_text::footerPlainHttp();
        return text;
    }
    return ai_text::footerVendor(providerLabel);
}

QString AiHonestyFooter::glyphFor(bool isLocal) { return isLocal ? QStringLiteral("💻") : QStringLiteral("👁"); }

AiHonestyFooter::AiHonestyFooter(const QString &providerLabel, bool isLocal, const QString &remoteHost, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("aiHonestyFooter"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiHonestyFooter{background:%1;}").arg(wp::lowSurface().name()));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(6);
    row->addWidget(wpLabel(glyphFor(isLocal), this, VeltoTextStyles::bodyXs(), wp::secondaryText()), 0);
    const QString text = textFor(providerLabel, isLocal, remoteHost);
    m_text = wpLabel(text, this, VeltoTextStyles::bodyXs(), wp::secondaryText());
    m_text->setAccessibleName(text);
    row->addWidget(m_text, 1);
    setAccessibleName(text);
}

} // namespace velto
