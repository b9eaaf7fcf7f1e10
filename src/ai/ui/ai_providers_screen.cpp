#include "ai/ui/ai_providers_screen.h"

#include "ai/ai_key_store.h"
#include "ai/ai_store_providers.h"
#include "ai/ai_texts.h"
#include "ai/ui/ai_widgets.h"
#include "ai/ui/provider_consent_sheet.h"
#include "foundation/signal_wait.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velto {

namespace {

// The hint of a key field: the start of a key as the vendor issues them.
QString aiKeyHint(const QString &providerId)
{
    if (providerId == QLatin1String("anthropic"))
        return QStringLiteral("sk-ant-...");
    if (providerId == QLatin1String("google"))
        return QStringLiteral("AIza...");
    return QStringLiteral("sk-...");
}

QFrame *aiProviderCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("aiProviderCard"));
    card->setStyleSheet(QStringLiteral("#aiProviderCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    return card;
}

} // namespace

// ---- the connect dialog ----

AiConnectDialog::AiConnectDialog(std::shared_ptr<const AiProvider> provider, QWidget *parent)
    : QDialog(parent), m_provider(std::move(provider))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("aiConnectDialog"));
    setWindowTitle(m_provider->displayName());
    setAccessibleName(m_provider->displayName());
    setStyleSheet(QStringLiteral("#aiConnectDialog{background:%1;}").arg(wp::surface().name()));
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(wpLabel(m_provider->displayName(), this, VeltoTextStyles::titleMd(), wp::primaryText()));
    const bool host = m_provider->usesHost();
    column->addWidget(
        wpLabel(host ? ai_text::connectHostInstruction() : ai_text::connectKeyInstruction(m_provider->displayName()),
                this, VeltoTextStyles::bodyMd(), wp::lightText()));
    m_field = new QLineEdit(this);
    m_field->setAccessibleName(m_provider->displayName());
    m_field->setPlaceholderText(host ? QStringLiteral("http://127.0.0.1:11434") : aiKeyHint(m_provider->id()));
    if (host) {
        m_field->setText(m_provider->defaultBaseUrl());
    } else {
        // A key is never shown, nor offered to input-method prediction.
        m_field->setEchoMode(QLineEdit::Password);
    }
    m_field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                                          "padding:8px;}")
                               .arg(wp::page().name(), wp::primaryText().name(), wp::muted().name()));
    column->addWidget(m_field);
    m_error = wpLabel(QString(), this, VeltoTextStyles::bodySm(), wp::red());
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = wpButton(VeltoButtonKind::Text, ai_text::cancel(), wp::lightText(), this, 40);
    m_test = new VeltoBusyButton(ai_text::connectionTest(), "filled", this);
    m_test->setAccessibleName(ai_text::connectionTest());
    m_test->setAutoDefault(false);
    m_test->setMinimumHeight(40);
    m_test->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:10px;"
                                         "padding:0 14px;}QPushButton:disabled{background:%2;}"
                                         "QPushButton:focus{border:2px solid %3;}")
                              .arg(wp::teal().name(), wp::raisedSurface().name(), wp::primaryText().name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_test);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_test, &QPushButton::clicked, this, [this] { testAndAccept(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { testAndAccept(); });
    m_field->setFocus();
}

void AiConnectDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_test->setBusy(busy);
    m_test->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
}

QCoro::Task<> AiConnectDialog::testAndAccept()
{
    return runTest(QPointer<AiConnectDialog>(this), m_field->text().trimmed());
}

QCoro::Task<> AiConnectDialog::runTest(QPointer<AiConnectDialog> self, QString text)
{
    if (!self || self->m_busy)
        co_return;
    const bool host = self->m_provider->usesHost();
    if (text.isEmpty()) {
        self->m_error->setText(host ? ai_text::enterHost() : ai_text::enterKey());
        self->m_error->show();
        co_return;
    }
    self->setBusy(true);
    self->m_error->hide();
    ProviderCreds creds;
    if (host) {
        creds.baseUrl = text;
    } else {
        creds.apiKey = text;
        creds.baseUrl = self->m_provider->defaultBaseUrl();
    }
    std::shared_ptr<const AiProvider> provider = self->m_provider;
    std::optional<QString> failure;
    try {
        failure = co_await provider->validate(creds);
    } catch (...) {
        failure = ai_text::cannotConnect();
    }
    if (!self)
        co_return;
    if (!failure) {
        self->m_accepted = text;
        self->accept();
        co_return;
    }
    self->setBusy(false);
    self->m_error->setText(*failure);
    self->m_error->show();
}

QCoro::Task<std::optional<QString>> AiConnectDialog::ask(QWidget *anchor, std::shared_ptr<const AiProvider> provider)
{
    if (!anchor)
        co_return std::nullopt;
    auto accepted = std::make_shared<std::optional<QString>>();
    auto *dialog = new AiConnectDialog(std::move(provider), anchor->window());
    connect(dialog, &QDialog::accepted, dialog, [dialog, accepted] { *accepted = dialog->acceptedText(); });
    // The dialog goes with the screen that opened it.
    connect(anchor, &QObject::destroyed, dialog, &QDialog::reject);
    dialog->open();
    co_await nextEmission(static_cast<QDialog *>(dialog), &QDialog::finished);
    const std::optional<QString> result = *accepted;
    co_return result;
}

// ---- the screen ----

AiProvidersScreen::AiProvidersScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_keys(aiKeyStoreProvider(c)), m_providers(kAiProviders(c))
{
    setObjectName(QStringLiteral("aiProvidersScreen"));
    setAccessibleName(ai_text::providersTitle());
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#aiProvidersScreen{background:%1;}").arg(wp::page().name()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ai_text::providersTitle(), this);
    bar->addBackButton([this] {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
    });
    outer->addWidget(bar);
    m_skeleton = new WpSkeletonList(3, 72, this);
    outer->addWidget(m_skeleton);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_list->setObjectName(QStringLiteral("aiProvidersList"));
    m_list->setStyleSheet(QStringLiteral("#aiProvidersList{background:%1;}").arg(wp::page().name()));
    auto *list = new QVBoxLayout(m_list);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(12);

    auto *intro = aiProviderCard(m_list);
    {
        auto *column = new QVBoxLayout(intro);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(6);
        column->addWidget(
            wpLabel(ai_text::providersIntroTitle(), intro, VeltoTextStyles::labelLg(), wp::primaryText()));
        column->addWidget(wpLabel(ai_text::providersIntroBody(), intro, VeltoTextStyles::bodySm(), wp::lightText()));
    }
    list->addWidget(intro);

    // Four fixed rows, one per provider: a short list that never grows.
    for (const auto &provider : *m_providers) {
        auto *row = aiProviderCard(m_list);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 12, 12);
        line->setSpacing(12);
        line->addWidget(wpLabel(provider->usesHost() ? QStringLiteral("💻") : QStringLiteral("🤖"), row,
                                VeltoTextStyles::titleMd(), wp::lightText()),
                        0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wpLabel(provider->displayName(), row, VeltoTextStyles::labelLg(), wp::primaryText()));
        auto *state = wpLabel(QString(), row, VeltoTextStyles::bodySm(), wp::secondaryText());
        texts->addWidget(state);
        line->addLayout(texts, 1);
        auto *action = wpButton(VeltoButtonKind::Outlined, ai_text::connect(), wp::teal(), row, 36);
        line->addWidget(action, 0);
        m_states.insert(provider->id(), state);
        m_actions.insert(provider->id(), action);
        connect(action, &QPushButton::clicked, this, [this, provider] {
            if (isConnected(provider->id()))
                disconnectProvider(provider);
            else
                connectProvider(provider);
        });
        list->addWidget(row);
    }
    list->addStretch(1);
    scroll->setWidget(m_list);
    outer->addWidget(scroll, 1);
    m_body = scroll;
    m_list->setVisible(false);
    render();
    refresh();
}

void AiProvidersScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void AiProvidersScreen::render()
{
    m_skeleton->setVisible(m_loading);
    m_body->setVisible(!m_loading);
    m_list->setVisible(!m_loading);
    for (const auto &provider : *m_providers) {
        const bool connected = isConnected(provider->id());
        QLabel *state = m_states.value(provider->id());
        state->setText(connected ? ai_text::providerConnected()
                                 : (provider->usesHost() ? ai_text::providerNeedsHost() : ai_text::providerNeedsKey()));
        state->setStyleSheet(QStringLiteral("color:%1;").arg((connected ? wp::green() : wp::secondaryText()).name()));
        QPushButton *action = m_actions.value(provider->id());
        const QString label = connected ? ai_text::disconnect() : ai_text::connect();
        action->setText(label);
        action->setAccessibleName(label);
        action->setAccessibleDescription(provider->displayName());
        action->setStyleSheet(
            connected ? QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:0 10px;}"
                                       "QPushButton:focus{border:1px solid %2;border-radius:8px;}")
                            .arg(wp::lightText().name(), wp::primaryText().name())
                      : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %1;"
                                       "border-radius:12px;padding:0 14px;}"
                                       "QPushButton:focus{border:2px solid %2;}")
                            .arg(wp::teal().name(), wp::primaryText().name()));
    }
}

QCoro::Task<> AiProvidersScreen::refresh() { return runRefresh(QPointer(this), m_keys, m_providers); }

QCoro::Task<> AiProvidersScreen::runRefresh(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                            std::shared_ptr<const AiProviderList> providers)
{
    QHash<QString, bool> connected;
    for (const auto &provider : *providers) {
        if (!provider->requiresKey()) {
            connected.insert(provider->id(), (co_await keys->loadHost(provider->id())).has_value());
        } else {
            const std::optional<QString> key = co_await keys->loadKey(provider->id());
            connected.insert(provider->id(), key.has_value() && !key->isEmpty());
        }
    }
    if (!self)
        co_return;
    self->m_connected = connected;
    self->m_loading = false;
    self->render();
    emit self->refreshed();
}

QCoro::Task<> AiProvidersScreen::connectProvider(std::shared_ptr<const AiProvider> provider)
{
    return runConnect(QPointer(this), m_keys, std::move(provider));
}

QCoro::Task<> AiProvidersScreen::runConnect(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                            std::shared_ptr<const AiProvider> provider)
{
    const std::optional<QString> text = co_await AiConnectDialog::ask(self.data(), provider);
    if (!text || !self)
        co_return;
    // The host the conversation would go to decides what the consent says.
    const QString baseUrl = provider->usesHost() ? *text : provider->defaultBaseUrl();
    const bool accepted = co_await showProviderConsent(self.data(), provider->info(), baseUrl);
    if (!accepted || !self)
        co_return;
    if (provider->usesHost())
        co_await keys->saveHost(provider->id(), *text);
    else
        co_await keys->saveKey(provider->id(), *text);
    co_await keys->saveConsent(provider->id());
    if (!self)
        co_return;
    co_await self->refresh();
    if (self)
        VeltoToast::show(self.data(), ai_text::connectedToast(provider->displayName()));
}

QCoro::Task<> AiProvidersScreen::disconnectProvider(std::shared_ptr<const AiProvider> provider)
{
    return runDisconnect(QPointer(this), m_keys, std::move(provider));
}

QCoro::Task<> AiProvidersScreen::runDisconnect(QPointer<AiProvidersScreen> self, std::shared_ptr<AiKeyStore> keys,
                                               std::shared_ptr<const AiProvider> provider)
{
    co_await keys->deleteKey(provider->id());
    if (self)
        co_await self->refresh();
}

} // namespace velto
