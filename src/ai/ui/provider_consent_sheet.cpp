/*
 * Builds the wording of the provider consent sheet and shows it. providerConsentForm picks one of
 * three forms from the provider and its base URL, calling consentHostLabel and isPlainHttp only
 * for a host that is not loopback. ProviderConsentSheet lays a form out as labels and two buttons
 * that only emit answered. showProviderConsent wraps that sheet in a bottom sheet over the anchor
 * and turns the sheet's result into a bool.
 */
#include "ai/ui/provider_consent_sheet.h"

#include "ai/ai_key_store.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_widgets.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

QString consentHostLabel(const QString &baseUrl)
{
    const QUrl url(baseUrl.trimmed());
    // An address that QUrl cannot parse, or one with no host, is shown as typed but trimmed.
    if (!url.isValid() || url.host().isEmpty())
        return baseUrl.trimmed();
    return url.port() >= 0 ? url.host() + QLatin1Char(':') + QString::number(url.port()) : url.host();
}

bool isPlainHttp(const QString &baseUrl)
{
    return QUrl(baseUrl.trimmed()).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

ProviderConsentForm providerConsentForm(const AiProviderInfo &provider, const QString &baseUrl)
{
    const QString &d = provider.displayName;
    ProviderConsentForm form;
    // A provider without usesHost takes the vendor form, and baseUrl is never read on this path.
    if (!provider.usesHost) {
        form.kind = ProviderConsentForm::Kind::vendor;
        form.title = ai_text::consentVendorTitle(d);
        form.items = {ai_text::consentVendorFirst(d), ai_text::consentVendorSecond(), ai_text::consentVendorThird(d)};
        form.note = ai_text::consentVendorNote(d);
        form.confirm = ai_text::consentVendorConfirm();
        return form;
    }
    // This title and confirm text are shared by the loopback and remote-host forms below.
    form.title = ai_text::consentLocalTitle(d);
    form.confirm = ai_text::consentLocalConfirm();
    if (AiKeyStore::isLoopbackHost(baseUrl)) {
        form.kind = ProviderConsentForm::Kind::loopback;
        form.items = {ai_text::consentLocalFirst(), ai_text::consentLocalSecond()};
        form.note = ai_text::consentLocalNote();
        return form;
    }
    // Another computer: saying it stays here would be false.
    const QString host = consentHostLabel(baseUrl);
    form.kind = ProviderConsentForm::Kind::remoteHost;
    form.items = {ai_text::consentRemoteFirst(host), ai_text::consentRemoteSecond()};
    form.note = ai_text::consentRemoteNote(host);
    // Only the remote-host form can carry a warning, because a loopback host over http has already
    // returned above.
    if (isPlainHttp(baseUrl))
        form.warning = ai_text::plainHttpWarning();
    return form;
}

ProviderConsentSheet::ProviderConsentSheet(const ProviderConsentForm &form, QWidget *parent)
    : QWidget(parent), m_form(form)
{
    setObjectName(QStringLiteral("providerConsentSheet"));
    setAccessibleName(form.title);
    // The selector names this widget's object name, so the background applies to the sheet itself
    // and not to its child labels and buttons.
    setStyleSheet(QStringLiteral("#providerConsentSheet{background:%1;}").arg(wp::lowSurface().name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    m_title = wpLabel(form.title, this, VeltoTextStyles::titleMd(), wp::primaryText());
    column->addWidget(m_title);
    for (const QString &item : form.items) {
        // The accessible name is the item alone, so a screen reader does not read the dot prefix.
        auto *row = wpLabel(QStringLiteral("·  ") + item, this, VeltoTextStyles::bodyMd(), wp::lightText());
        row->setAccessibleName(item);
        column->addWidget(row);
    }
    // Without a warning, m_warning stays null, which warningLabel() reports to callers.
    if (!form.warning.isEmpty()) {
        m_warning = wpLabel(QStringLiteral("⚠ ") + form.warning, this, VeltoTextStyles::bodyMd(), wp::amber());
        m_warning->setAccessibleName(form.warning);
        column->addWidget(m_warning);
    }
    auto *note = wpLabel(form.note, this, VeltoTextStyles::bodyXs(), wp::secondaryText());
    note->setAccessibleName(form.note);
    column->addWidget(note);
    column->addSpacing(6);
    m_confirm = wpButton(VeltoButtonKind::Filled, form.confirm, wp::teal(), this, 48);
    m_cancel = wpButton(VeltoButtonKind::Text, ai_text::cancel(), wp::lightText(), this, 44);
    column->addWidget(m_confirm);
    column->addWidget(m_cancel);
    // The buttons only emit answered; closing the sheet is up to whoever is connected to that
    // signal.
    connect(m_confirm, &QPushButton::clicked, this, [this] { emit answered(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { emit answered(false); });
}

QCoro::Task<bool> showProviderConsent(QWidget *anchor, AiProviderInfo provider, QString baseUrl)
{
    // With no anchor, nothing is shown and the answer is no.
    if (anchor == nullptr)
        co_return false;
    auto *content = new ProviderConsentSheet(providerConsentForm(provider, baseUrl));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, content->form().title);
    sheet->setTopRadius(16);
    // The connection's context is the sheet, so it is dropped with the sheet; confirm finishes the
    // sheet with true and cancel with false.
    QObject::connect(content, &ProviderConsentSheet::answered, sheet,
                     [sheet](bool accepted) { sheet->finish(accepted); });
    const QVariant result = co_await VeltoBottomSheet::wait(sheet);
    // A result that is not valid, as when the sheet is closed without either button, counts as no.
    co_return result.isValid() && result.toBool();
}

} // namespace velto
