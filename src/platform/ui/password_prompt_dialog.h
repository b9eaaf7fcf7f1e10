#pragma once
#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

// Asks the computer's user for their own OS password, with the caller's reason.
// The input is masked; the typed text is taken out once and the field cleared.
class PasswordPromptDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPromptDialog(const QString &reason, QWidget *parent = nullptr);
    ~PasswordPromptDialog() override;

    // Opens the dialog (window-modal, no nested event loop) and waits for an answer:
    // the password as UTF-8, or absent when the user cancels or the dialog goes away.
    static QCoro::Task<std::optional<QByteArray>> ask(QString reason, QWidget *parent = nullptr);

    // Moves the typed password out and clears the field; call once, after accept.
    QByteArray takePassword();

    QLineEdit *passwordField() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *reasonLabel() const { return m_reason; }

private:
    QLabel *m_reason = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace velto
