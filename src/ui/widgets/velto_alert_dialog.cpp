/*
 * Builds a window-modal two-button dialog around either a message label or a line edit with a
 * length counter. The private constructor makes the title and both buttons; each static opener
 * then adds its own body widget, calls finishLayout, which lays out only the body widgets set by
 * then, and opens the dialog. Pressing the action button emits confirmed with the field's text
 * before accepting, and the dialog deletes itself once it closes.
 */
#include "ui/widgets/velto_alert_dialog.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

// The dialog's parent is the anchor's top-level window, so window modality blocks that whole
// window; with no anchor the dialog has no parent.
VeltoAlertDialog::VeltoAlertDialog(QWidget *anchor, const QString &title, const QString &cancelText,
                                   const QString &actionText, Tone tone)
    : QDialog(anchor ? anchor->window() : nullptr), m_title(new QLabel(title, this)),
      m_cancel(new QPushButton(cancelText, this)), m_action(new QPushButton(actionText, this)), m_tone(tone)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAccessibleName(title);
    m_title->setWordWrap(true);
    m_title->setAccessibleName(title);
    // Neither button is auto-default, so only the action button, made the default just below,
    // reacts to Enter.
    for (QPushButton *b : {m_cancel, m_action}) {
        setButtonVariant(b, "text");
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        b->setMinimumHeight(VeltoTheme::kTextButtonHeight);
    }
    m_action->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // confirmed is emitted before accept, so receivers get the text while the dialog is still
    // open; a message dialog sends an empty string.
    connect(m_action, &QPushButton::clicked, this, [this] {
        emit confirmed(m_field ? m_field->text() : QString());
        accept();
    });
    // If the anchor is destroyed first, the dialog rejects, which closes and deletes it without
    // emitting confirmed.
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &QDialog::reject);
}

// Must run after the opener has set m_message or m_field, because only the body widgets present at
// this point are added.
void VeltoAlertDialog::finishLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    if (m_message)
        layout->addWidget(m_message);
    if (m_field) {
        auto *column = new QVBoxLayout;
        column->setSpacing(4);
        column->addWidget(m_field);
        column->addWidget(m_counter, 0, Qt::AlignRight);
        layout->addLayout(column);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    // Colours are applied in the theme callback, so a theme change restyles the labels and
    // buttons; a Danger tone gives the action button the danger colour instead of the accent.
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleMd(), c.textPrimary);
        if (m_message)
            styleLabel(m_message, VeltoTextStyles::bodyMd(), c.textSecondary);
        if (m_counter)
            styleLabel(m_counter, VeltoTextStyles::labelSm(), c.textTertiary);
        m_cancel->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
        m_action->setStyleSheet(
            QStringLiteral("color: %1;").arg((m_tone == Tone::Danger ? c.danger : c.accentText).name()));
    });
}

void VeltoAlertDialog::updateCounter()
{
    // Shows the length against the limit, e.g. "5/20" for five characters with a max length of 20.
    m_counter->setText(QStringLiteral("%1/%2").arg(m_field->text().size()).arg(m_field->maxLength()));
    m_counter->setAccessibleName(m_counter->text());
}

VeltoAlertDialog *VeltoAlertDialog::openMessage(QWidget *anchor, const QString &title, const QString &message,
                                                const QString &cancelText, const QString &actionText, Tone tone)
{
    auto *d = new VeltoAlertDialog(anchor, title, cancelText, actionText, tone);
    d->m_message = new QLabel(message, d);
    d->m_message->setWordWrap(true);
    d->m_message->setAccessibleName(message);
    d->finishLayout();
    d->open();
    d->m_action->setFocus(Qt::PopupFocusReason);
    return d;
}

VeltoAlertDialog *VeltoAlertDialog::openTextField(QWidget *anchor, const QString &title, const QString &text,
                                                  const QString &hint, int maxLength, const QString &cancelText,
                                                  const QString &actionText, Tone tone)
{
    auto *d = new VeltoAlertDialog(anchor, title, cancelText, actionText, tone);
    d->m_field = new QLineEdit(d);
    // The limit counts committed text only, so a syllable being composed still shows.
    d->m_field->setMaxLength(maxLength);
    // Prefilled text longer than the limit is cut to its first maxLength characters: 30 characters
    // with a limit of 20 keep the first 20.
    d->m_field->setText(text.left(maxLength));
    d->m_field->setPlaceholderText(hint);
    d->m_field->setAccessibleName(hint);
    d->m_counter = new QLabel(d);
    connect(d->m_field, &QLineEdit::textChanged, d, [d] { d->updateCounter(); });
    // Return in the field clicks the action button, so it takes the same confirmed path as a
    // pointer click.
    connect(d->m_field, &QLineEdit::returnPressed, d->m_action, &QPushButton::click);
    // Called once directly because setText ran before the textChanged connection existed.
    d->updateCounter();
    d->finishLayout();
    d->open();
    d->m_field->setFocus(Qt::PopupFocusReason);
    return d;
}

} // namespace velto
