#pragma once
// The sheet that asks, before a provider is first used, whether the user agrees to
// send conversations where that provider processes them. A vendor is named with its
// policy; a model host on this computer is said to keep everything here; any other
// host is named, said to receive the conversation, and flagged when it speaks plain
// http. The sheet stores nothing: the caller saves the consent after a yes.
#include "ai/ai_provider.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>

class QLabel;
class QPushButton;

namespace velto {

// What the sheet says for one provider and base URL.
struct ProviderConsentForm {
    enum class Kind { vendor, loopback, remoteHost };
    Kind kind = Kind::vendor;
    QString title;
    QStringList items;
    QString note;
    QString warning; // empty unless the conversation would cross the network unencrypted
    QString confirm;
};

// The form for `provider` sending to `baseUrl` (the host a local-model provider
// would use; a vendor's is ignored).
ProviderConsentForm providerConsentForm(const AiProviderInfo &provider, const QString &baseUrl);
// The host as shown: its name, with the port when one is given.
QString consentHostLabel(const QString &baseUrl);
// Whether the address is plain http.
bool isPlainHttp(const QString &baseUrl);

class ProviderConsentSheet : public QWidget {
    Q_OBJECT
public:
    explicit ProviderConsentSheet(const ProviderConsentForm &form, QWidget *parent = nullptr);

    const ProviderConsentForm &form() const { return m_form; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *warningLabel() const { return m_warning; } // null without a warning
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

signals:
    void answered(bool accepted);

private:
    ProviderConsentForm m_form;
    QLabel *m_title;
    QLabel *m_warning = nullptr;
    QPushButton *m_confirm;
    QPushButton *m_cancel;
};

// Shows the sheet over the window of `anchor`: true only for the confirm button;
// cancel, a tap outside, a drag or Escape answer false.
QCoro::Task<bool> showProviderConsent(QWidget *anchor, AiProviderInfo provider, QString baseUrl);

} // namespace velto
