#include "todos/ui/work_ai_settings_screen.h"

#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/todo_texts.h"
#include "todos/work_ai_providers.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_scroll_page.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velto {

namespace {

const QString kMaskDots = QStringLiteral("••••");

QFrame *aiSettingsCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("aiSettingsCard"));
    card->setStyleSheet(QStringLiteral("#aiSettingsCard{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    return card;
}

QFrame *aiSettingsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(wp::raisedSurface().name()));
    return line;
}

QToolButton *aiFieldButton(const QString &glyph, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(glyph);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{background:transparent;color:%1;border:none;padding:4px;}"
                                         "QToolButton:focus{border:1px solid %2;border-radius:6px;}")
                              .arg(wp::lightText().name(), wp::primaryText().name()));
    return button;
}

} // namespace

QString WorkAiSettingsScreen::mask(const QString &key)
{
    if (key.size() <= 4)
        return kMaskDots;
    return todo_text::kAiKeyPrefix + kMaskDots + key.right(4);
}

WorkAiSettingsScreen::WorkAiSettingsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_ai(workMcpServiceProvider(c)), m_clipboardTimer(new QTimer(this))
{
    setAccessibleName(todo_text::kAiSettingsTitle);
    const WpScrollPage page = buildWpScrollPage(this, todo_text::kAiSettingsTitle, m_nav,
                                                QStringLiteral("aiSettingsBody"), QMargins(16, 16, 16, 24), 16);
    auto *scroll = page.scroll;
    auto *body = page.body;
    auto *list = page.column;

    buildPrivacyCard(body, list);
    buildKeyCard(body, list);
    buildAssistantLinks(body, list);
    scroll->setWidget(body);

    wireSignals();
}

void WorkAiSettingsScreen::buildPrivacyCard(QWidget *body, QVBoxLayout *list)
{
    // What leaves the device, and for whom, before anything does.
    auto *privacy = aiSettingsCard(body);
    privacy->setAccessibleName(todo_text::kAiPrivacyTitle);
    {
        auto *column = new QVBoxLayout(privacy);
        column->setContentsMargins(16, 14, 16, 14);
        column->setSpacing(6);
        column->addWidget(wpLabel(todo_text::kAiPrivacyTitle, privacy, VeltoTextStyles::labelLg(), wp::primaryText()));
        for (const QString &point :
             {todo_text::kAiPrivacyDirect, todo_text::kAiPrivacySuggestions, todo_text::kAiPrivacyNotUs,
              todo_text::kAiPrivacyWhat, todo_text::kAiPrivacyAnonymous, todo_text::kAiPrivacyPolicy})
            column->addWidget(
                wpLabel(todo_text::kAiPrivacyMark + point, privacy, VeltoTextStyles::bodySm(), wp::lightText()));
        column->addWidget(
            wpLabel(todo_text::kAiPrivacyClosing, privacy, VeltoTextStyles::bodyXs(), wp::tertiaryText()));
    }
    list->addWidget(privacy);
}

void WorkAiSettingsScreen::buildKeyCard(QWidget *body, QVBoxLayout *list)
{
    // One card whose head and tail follow whether a key is stored; the field and the
    // test-and-save row are shared by both forms.
    auto *keyCard = aiSettingsCard(body);
    auto *column = new QVBoxLayout(keyCard);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    buildKeyHeads(keyCard, column);
    buildKeyField(keyCard, column);
    buildKeyActions(keyCard, column);
    list->addWidget(keyCard);
}

void WorkAiSettingsScreen::buildKeyHeads(QFrame *keyCard, QVBoxLayout *column)
{
    m_inputHead = new QWidget(keyCard);
    {
        auto *head = new QVBoxLayout(m_inputHead);
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(4);
        head->addWidget(
            wpLabel(todo_text::kAiKeyInputHeading, m_inputHead, VeltoTextStyles::labelLg(), wp::primaryText()));
        head->addWidget(wpLabel(todo_text::kAiKeyHintHead + todo_text::kAiConsoleHost + todo_text::kAiKeyHintTail,
                                m_inputHead, VeltoTextStyles::bodySm(), wp::secondaryText()));
    }
    column->addWidget(m_inputHead);

    m_storedHead = new QWidget(keyCard);
    {
        auto *head = new QVBoxLayout(m_storedHead);
        head->setContentsMargins(0, 0, 0, 0);
        head->setSpacing(6);
        head->addWidget(wpLabel(QStringLiteral("✓ ") + todo_text::kAiConnected, m_storedHead,
                                VeltoTextStyles::labelLg(), wp::green()));
        m_masked = wpLabel(QString(), m_storedHead, VeltoTextStyles::bodyMd(), wp::lightText());
        head->addWidget(m_masked);
        head->addWidget(aiSettingsDivider(m_storedHead));
        head->addWidget(
            wpLabel(todo_text::kAiReplaceHeading, m_storedHead, VeltoTextStyles::labelLg(), wp::primaryText()));
    }
    column->addWidget(m_storedHead);
}

void WorkAiSettingsScreen::buildKeyField(QFrame *keyCard, QVBoxLayout *column)
{
    auto *fieldRow = new QFrame(keyCard);
    fieldRow->setObjectName(QStringLiteral("aiKeyFieldRow"));
    fieldRow->setStyleSheet(
        QStringLiteral("#aiKeyFieldRow{background:%1;border-radius:10px;}").arg(wp::lowSurface().name()));
    {
        auto *row = new QHBoxLayout(fieldRow);
        row->setContentsMargins(12, 4, 6, 4);
        row->setSpacing(2);
        m_field = new QLineEdit(fieldRow);
        m_field->setAccessibleName(todo_text::kAiKeyFieldName);
        m_field->setPlaceholderText(todo_text::kAiKeyPrefix + QStringLiteral("..."));
        m_field->setFont(VeltoTextStyles::bodyMd().font());
        m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;color:%1;border:none;"
                                              "lineedit-password-character:8226;}")
                                   .arg(wp::primaryText().name()));
        row->addWidget(m_field, 1);
        m_copy = aiFieldButton(QString(), todo_text::kAiCopy, fieldRow);
        m_copy->setIcon(veltoGlyphIcon(VeltoGlyph::Copy, 18, wp::lightText()));
        row->addWidget(m_copy);
        m_reveal = aiFieldButton(QStringLiteral("👁"), todo_text::kAiShowKey, fieldRow);
        row->addWidget(m_reveal);
    }
    column->addWidget(fieldRow);
}

void WorkAiSettingsScreen::buildKeyActions(QFrame *keyCard, QVBoxLayout *column)
{
    m_error = wpLabel(QString(), keyCard, VeltoTextStyles::bodySm(), wp::red());
    m_error->hide();
    column->addWidget(m_error);
    m_success =
        wpLabel(QStringLiteral("✓ ") + todo_text::kAiTestPassed, keyCard, VeltoTextStyles::bodySm(), wp::green());
    m_success->setAccessibleName(todo_text::kAiTestPassed);
    m_success->hide();
    column->addWidget(m_success);
    {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        m_test = veltoBusyButton(VeltoButtonKind::Outlined, todo_text::kAiTest, keyCard,
                                 {44, false, wpButtonTint(wp::lightText())});
        m_save = new WpPrimaryButton(todo_text::kAiSave, keyCard, 44);
        buttons->addWidget(m_test, 1);
        buttons->addWidget(m_save, 1);
        column->addLayout(buttons);
    }

    m_storedTail = new QWidget(keyCard);
    {
        auto *tail = new QVBoxLayout(m_storedTail);
        tail->setContentsMargins(0, 4, 0, 0);
        tail->setSpacing(8);
        tail->addWidget(aiSettingsDivider(m_storedTail));
        m_disconnect = wpButton(VeltoButtonKind::Outlined, todo_text::kAiDisconnect, wp::red(), m_storedTail, 44);
        tail->addWidget(m_disconnect);
    }
    column->addWidget(m_storedTail);
}

void WorkAiSettingsScreen::buildAssistantLinks(QWidget *body, QVBoxLayout *list)
{
    // On to the assistant: its chats, and the other vendors with their own consent.
    m_chat = new WpPrimaryButton(todo_text::kAiChat, body);
    m_chat->setIcon(veltoGlyphIcon(VeltoGlyph::ChatBubble, 18, Qt::white));
    m_chat->setAccessibleName(todo_text::kAiChat);
    list->addWidget(m_chat);
    m_providers = new QPushButton(QStringLiteral("⚙  ") + todo_text::kAiOtherProviders, body);
    m_providers->setAccessibleName(todo_text::kAiOtherProviders);
    applyVeltoButton(m_providers, VeltoButtonKind::Outlined, {0, false, wpButtonTint(wp::lightText())});
    list->addWidget(m_providers);
    list->addWidget(wpLabel(todo_text::kAiDeviceOnly, body, VeltoTextStyles::bodyXs(), wp::tertiaryText()));
    list->addStretch(1);
}

void WorkAiSettingsScreen::wireSignals()
{
    connect(m_field, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { validate(); });
    connect(m_copy, &QToolButton::clicked, this, [this] { copyKey(); });
    // Shown only while held, so a glance over the shoulder catches nothing left open.
    connect(m_reveal, &QToolButton::pressed, this, [this] { setObscured(false); });
    connect(m_reveal, &QToolButton::released, this, [this] { setObscured(true); });
    connect(m_test, &QPushButton::clicked, this, [this] { validate(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { remove(); });
    connect(m_chat, &QPushButton::clicked, this, [this] {
        if (m_nav)
            m_nav->push(QStringLiteral("/work/ai"));
    });
    connect(m_providers, &QPushButton::clicked, this, [this] {
        if (m_nav)
            m_nav->push(QStringLiteral("/work/ai/providers"));
    });
    m_clipboardTimer->setSingleShot(true);
    m_clipboardTimer->setInterval(kClipboardClearMs);
    connect(m_clipboardTimer, &QTimer::timeout, this, [this] { clearCopiedKey(); });

    setObscured(true);
    render();
    loadExistingKey(QPointer<WorkAiSettingsScreen>(this), m_ai);
}

WorkAiSettingsScreen::~WorkAiSettingsScreen()
{
    // The key stays on the clipboard only while this screen is open.
    clearCopiedKey();
}

QCoro::Task<> WorkAiSettingsScreen::loadExistingKey(QPointer<WorkAiSettingsScreen> self,
                                                    std::shared_ptr<WorkMcpService> ai)
{
    std::optional<QString> key;
    try {
        key = co_await ai->loadKey();
    } catch (...) {
        // An unreadable store reads as no key: the input card lets the member start over.
    }
    if (!self)
        co_return;
    self->m_stored = key.has_value();
    self->m_masked->setText(key ? mask(*key) : QString());
    self->render();
}

void WorkAiSettingsScreen::setObscured(bool obscured)
{
    m_obscured = obscured;
    m_field->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // A key is a secret even while shown: no prediction, no learning by the input method.
    m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                 (obscured ? Qt::ImhHiddenText : Qt::ImhNone));
}

void WorkAiSettingsScreen::edited()
{
    m_tested = false;
    m_error->clear();
    render();
}

void WorkAiSettingsScreen::validate()
{
    if (m_testing)
        return;
    const QString key = m_field->text().trimmed();
    if (key.isEmpty()) {
        m_error->setText(todo_text::kAiEnterKey);
        render();
        return;
    }
    m_testing = true;
    m_tested = false;
    m_error->clear();
    render();
    runValidate(QPointer<WorkAiSettingsScreen>(this), m_ai, key);
}

QCoro::Task<> WorkAiSettingsScreen::runValidate(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai,
                                                QString key)
{
    const std::optional<QString> failure = co_await ai->validateKey(key);
    if (!self)
        co_return;
    self->m_testing = false;
    // The field may have changed while the test ran: the result speaks for what was sent.
    if (self->m_field->text().trimmed() == key) {
        self->m_tested = !failure.has_value();
        self->m_error->setText(failure.value_or(QString()));
    }
    self->render();
}

void WorkAiSettingsScreen::save()
{
    if (!m_tested || m_busy)
        return;
    m_busy = true;
    render();
    runSave(QPointer<WorkAiSettingsScreen>(this), m_ai, m_field->text().trimmed());
}

QCoro::Task<> WorkAiSettingsScreen::runSave(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai,
                                            QString key)
{
    bool saved = false;
    try {
        co_await ai->saveKey(key);
        saved = true;
    } catch (...) {
        // The store refused: the screen stays as it was, the key still in its field.
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (saved) {
        self->m_field->clear();
        self->m_stored = true;
        self->m_masked->setText(mask(key));
        self->m_tested = false;
        VeltoToast::show(self, todo_text::kAiSaved, std::chrono::seconds(4));
    }
    self->render();
}

void WorkAiSettingsScreen::remove()
{
    if (m_busy)
        return;
    detach([](QPointer<WorkAiSettingsScreen> self) -> QCoro::Task<> {
        const bool yes = co_await VeltoAlertDialog::askMessage(self, todo_text::kAiDisconnect,
                                                               todo_text::kAiDeleteMessage, todo_text::kAiCancel,
                                                               todo_text::kAiDelete, VeltoAlertDialog::Tone::Danger);
        if (!self || !yes || self->m_busy)
            co_return;
        self->m_busy = true;
        self->render();
        co_await runRemove(self, self->m_ai);
    }(QPointer<WorkAiSettingsScreen>(this)));
}

QCoro::Task<> WorkAiSettingsScreen::runRemove(QPointer<WorkAiSettingsScreen> self, std::shared_ptr<WorkMcpService> ai)
{
    bool removed = false;
    try {
        co_await ai->deleteKey();
        removed = true;
    } catch (...) {
        // The store refused: the key stays stored and shown as such.
    }
    if (!self)
        co_return;
    self->m_busy = false;
    if (removed) {
        self->m_stored = false;
        self->m_masked->clear();
    }
    self->render();
}

void WorkAiSettingsScreen::copyKey()
{
    const QString text = m_field->text();
    if (text.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setText(text);
    // Clipboard managers that honour it keep no history of a secret.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
    m_copied = text;
    m_clipboardTimer->start();
    VeltoToast::show(this, todo_text::kAiCopied, std::chrono::seconds(1));
}

void WorkAiSettingsScreen::clearCopiedKey()
{
    m_clipboardTimer->stop();
    if (m_copied.isEmpty())
        return;
    // Only our own copy goes: whatever the member copied since stays.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->text() == m_copied)
        clipboard->clear();
    m_copied.clear();
}

void WorkAiSettingsScreen::render()
{
    m_inputHead->setVisible(!m_stored);
    m_storedHead->setVisible(m_stored);
    m_storedTail->setVisible(m_stored);
    m_masked->setText(m_masked->text().isEmpty() && m_stored ? todo_text::kAiKeyStored : m_masked->text());
    m_masked->setAccessibleName(m_masked->text());
    m_error->setVisible(!m_error->text().isEmpty());
    m_error->setAccessibleName(m_error->text());
    m_success->setVisible(m_tested);
    m_test->setBusy(m_testing);
    m_save->setEnabled(m_tested && !m_busy);
    m_disconnect->setEnabled(!m_busy);
}

void WorkAiSettingsScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        if (m_nav && m_nav->canPop())
            m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

void WorkAiSettingsScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), wp::page());
}

} // namespace velto
