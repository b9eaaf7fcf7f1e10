#include "admin/ui/admin_input_dialog.h"

#include "admin/admin_texts.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/grapheme_limit.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

AdminInputDialog::AdminInputDialog(QWidget *anchor, const QString &title, const QString &actionText, Tone tone)
    : QDialog(anchor ? anchor->window() : nullptr), m_title(new QLabel(title, this)),
      m_cancel(new QPushButton(admin_text::kModCancel, this)), m_action(new QPushButton(actionText, this)), m_tone(tone)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAccessibleName(title);
    m_title->setWordWrap(true);
    m_title->setAccessibleName(title);
    setButtonVariant(m_cancel, "text");
    setButtonVariant(m_action, "filled");
    for (QPushButton *b : {m_cancel, m_action}) {
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        b->setMinimumHeight(VeltoTheme::kTextButtonHeight);
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &QDialog::reject);
}

void AdminInputDialog::finish(QWidget *field)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 12);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    if (m_note)
        layout->addWidget(m_note);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(field);
    if (m_error)
        column->addWidget(m_error);
    layout->addLayout(column);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_action);
    layout->addLayout(buttons);
    setMinimumWidth(340);
    onThemeChanged(this, [this] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleMd(), c.textPrimary);
        if (m_note)
            styleLabel(m_note, VeltoTextStyles::bodySm(), c.textTertiary);
        if (m_error)
            styleLabel(m_error, VeltoTextStyles::labelSm(), c.danger);
        m_cancel->setStyleSheet(QStringLiteral("color: %1;").arg(c.textSecondary.name()));
        const QColor fill = m_tone == Tone::Danger ? c.danger : c.accent;
        m_action->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:%3px;"
                                               "padding:0 16px;}")
                                    .arg(fill.name(), c.onAccent.name())
                                    .arg(VeltoTheme::kTextButtonRadius));
    });
    open();
    field->setFocus(Qt::PopupFocusReason);
}

AdminInputDialog *AdminInputDialog::openText(QWidget *anchor, const TextSpec &spec)
{
    auto *d = new AdminInputDialog(anchor, spec.title, spec.actionText, spec.tone);
    d->m_minLength = spec.minLength;
    d->m_shortError =
        spec.shortError.isEmpty() ? QString::number(spec.minLength) + admin_text::kModMinLengthSuffix : spec.shortError;
    if (spec.note) {
        d->m_note = new QLabel(*spec.note, d);
        d->m_note->setWordWrap(true);
        d->m_note->setAccessibleName(*spec.note);
    }
    d->m_text = new QPlainTextEdit(d);
    d->m_text->setPlaceholderText(spec.hint);
    d->m_text->setAccessibleName(spec.title);
    d->m_text->setAccessibleDescription(spec.hint);
    d->m_text->setTabChangesFocus(true);
    d->m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    limitGraphemes(d->m_text, kMaxTextLength);
    d->m_error = new QLabel(d);
    d->m_error->setWordWrap(true);
    d->m_error->hide();
    connect(d->m_text, &QPlainTextEdit::textChanged, d, [d] {
        // Typing takes a shown refusal away.
        d->m_error->hide();
        d->fitTextHeight();
    });
    connect(d->m_action, &QPushButton::clicked, d, &AdminInputDialog::submitText);
    d->fitTextHeight();
    d->finish(d->m_text);
    return d;
}

void AdminInputDialog::fitTextHeight()
{
    // One line at first, growing to three; longer texts scroll.
    const int lines = std::clamp(m_text->document()->lineCount(), 1, 3);
    const int lineHeight = m_text->fontMetrics().lineSpacing();
    const int frame = 2 * (m_text->frameWidth() + int(m_text->document()->documentMargin()));
    m_text->setFixedHeight(lines * lineHeight + frame);
}

void AdminInputDialog::submitText()
{
    const QString trimmed = m_text->toPlainText().trimmed();
    if (graphemeCount(trimmed) < m_minLength) {
        m_error->setText(m_shortError);
        m_error->setAccessibleName(m_shortError);
        m_error->show();
        return;
    }
    emit submitted(trimmed);
    accept();
}

AdminInputDialog *AdminInputDialog::openSuspendHours(QWidget *anchor)
{
    auto *d = new AdminInputDialog(anchor, admin_text::kModSuspendTitle, admin_text::kModSuspendAction, Tone::Danger);
    const QString note = admin_text::kModSuspendNote;
    d->m_note = new QLabel(note, d);
    d->m_note->setWordWrap(true);
    d->m_note->setAccessibleName(note);
    auto *box = new QWidget(d);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString label = admin_text::kModSuspendLabel;
    auto *caption = new QLabel(label, box);
    styleLabel(caption, VeltoTextStyles::labelSm(), veltoColors().textSecondary);
    d->m_hours = new QLineEdit(QString::number(24), box);
    d->m_hours->setPlaceholderText(admin_text::kModSuspendHint);
    d->m_hours->setAccessibleName(label);
    d->m_hours->setInputMethodHints(Qt::ImhDigitsOnly);
    caption->setBuddy(d->m_hours);
    column->addWidget(caption);
    column->addWidget(d->m_hours);
    connect(d->m_hours, &QLineEdit::returnPressed, d->m_action, &QPushButton::click);
    connect(d->m_action, &QPushButton::clicked, d, [d] {
        emit d->submitted(d->m_hours->text().trimmed());
        d->accept();
    });
    d->finish(box);
    d->m_hours->setFocus(Qt::PopupFocusReason);
    d->m_hours->selectAll();
    return d;
}

AdminInputDialog *AdminInputDialog::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    for (auto *d : anchor->window()->findChildren<AdminInputDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace velto
