#include "foundation/signal_wait.h"
#include "platform/ui/password_prompt_dialog.h"
#include "foundation/async_value.h"

#include <QCoroSignal>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <sodium.h>

namespace velto {

PasswordPromptDialog::PasswordPromptDialog(const QString &reason, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("본인 확인"));
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    m_reason = new QLabel(reason, this);
    m_reason->setWordWrap(true);
    m_reason->setTextFormat(Qt::PlainText);
    layout->addWidget(m_reason);

    const QString user = qEnvironmentVariable("USER");
    auto *hint = new QLabel(QStringLiteral("이 컴퓨터의 사용자 비밀번호를 입력하세요.") +
                                (user.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(user)),
                            this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_field->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_field);

    auto *buttons = new QDialogButtonBox(this);
    m_confirm = buttons->addButton(QStringLiteral("확인"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("취소"), QDialogButtonBox::RejectRole);
    m_confirm->setDefault(true);
    m_confirm->setEnabled(false);
    layout->addWidget(buttons);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) { m_confirm->setEnabled(!t.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_field->text().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_field->setFocus();
}

PasswordPromptDialog::~PasswordPromptDialog()
{
    // Nothing typed should outlive the dialog.
    if (m_field)
        m_field->clear();
}

QByteArray PasswordPromptDialog::takePassword()
{
    QString text = m_field->text();
    m_field->clear(); // drops the field's reference, so `text` owns the only buffer
    QByteArray utf8 = text.toUtf8();
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    return utf8;
}

QCoro::Task<std::optional<QByteArray>> PasswordPromptDialog::ask(QString reason, QWidget *parent)
{
    QPointer<PasswordPromptDialog> dialog = new PasswordPromptDialog(reason, parent);
    // The answer arrives through a relay that outlives the dialog, so a dialog that is
    // destroyed with its parent still ends the wait (as a cancel).
    ChangeNotifier relay;
    int result = QDialog::Rejected;
    bool answered = false;
    QObject::connect(dialog, &QDialog::finished, &relay, [&](int r) {
        if (answered)
            return;
        answered = true;
        result = r;
        emit relay.changed();
    });
    QObject::connect(dialog, &QObject::destroyed, &relay, [&] {
        if (answered)
            return;
        answered = true;
        emit relay.changed();
    });
    auto finished = nextEmission(&relay, &ChangeNotifier::changed);
    dialog->open();
    co_await std::move(finished);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QByteArray> password;
    if (result == QDialog::Accepted)
        password = dialog->takePassword();
    dialog->deleteLater();
    co_return password;
}

} // namespace velto
