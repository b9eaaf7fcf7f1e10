/*
 * Builds a modal message dialog parented to the anchor's window and reports which action button
 * was pressed. A click records the button's index in m_chosen and accepts; any other close leaves
 * -1. ask() opens the dialog without a nested loop, awaits finished, reads chosen() and schedules
 * deletion.
 */
#include "ui/widgets/velto_dialog.h"

#include "foundation/signal_wait.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

VeltoDialog::VeltoDialog(QWidget *anchor, const QString &title, const QString &message, const QList<Action> &actions)
    : QDialog(anchor ? anchor->window() : nullptr), m_title(new QLabel(this)), m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("veltoDialog"));
    setModal(true);
    setWindowTitle(title);
    setAccessibleName(title);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(24, 24, 24, 16);
    v->setSpacing(12);
    // Plain text, so markup characters in a title or message appear as written.
    for (QLabel *l : {m_title, m_message}) {
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    m_title->setText(title);
    m_message->setText(message);
    // An empty message is hidden so its label adds no spacing.
    m_message->setVisible(!message.isEmpty());
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < actions.size(); ++i) {
        auto *b = new QPushButton(actions[i].text, this);
        setButtonVariant(b, "text");
        b->setAutoDefault(false);
        b->setAccessibleName(actions[i].text);
        connect(b, &QPushButton::clicked, this, [this, i] {
            m_chosen = i;
            accept();
        });
        m_buttons << b;
        row->addWidget(b);
    }
    v->addLayout(row);
    onThemeChanged(this, [this, actions] {
        const VeltoColors &c = veltoColors();
        styleLabel(m_title, VeltoTextStyles::titleMd(), c.textPrimary);
        styleLabel(m_message, VeltoTextStyles::bodyMd(), c.textSecondary);
        // actions was copied into the lambda in the same order as m_buttons, so index i names the
        // same action in both.
        for (int i = 0; i < m_buttons.size(); ++i)
            if (actions[i].danger)
                m_buttons[i]->setStyleSheet(QStringLiteral("color: %1;").arg(c.danger.name()));
    });
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &QDialog::reject);
}

QPushButton *VeltoDialog::actionButton(int index) const { return m_buttons.value(index); }

VeltoDialog *VeltoDialog::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    // Only direct children of the window are searched, which is where the constructor parents
    // every dialog; the first visible one is returned.
    for (auto *d : anchor->window()->findChildren<VeltoDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

QCoro::Task<int> VeltoDialog::ask(QWidget *anchor, const QString &title, const QString &message, QList<Action> actions)
{
    QPointer<VeltoDialog> dialog = new VeltoDialog(anchor, title, message, actions);
    auto done = nextEmission(dialog.data(), &QDialog::finished);
    dialog->open();
    co_await std::move(done);
    // The dialog may have been deleted while awaiting; QPointer then reads null and -1 is
    // returned.
    if (!dialog)
        co_return -1;
    const int chosen = dialog->chosen();
    dialog->deleteLater();
    co_return chosen;
}

} // namespace velto
