#pragma once
// The staff tools' small input dialogs: a reason or an action text with a minimum
// length (refused in place, the dialog stays open), and the number of hours of a
// matching restriction. Opened window-modal with `open()`; "취소", Escape and the
// closing of the widget that opened it give nothing, the action gives `submitted`.
#include "admin/admin_texts.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velto {

class AdminInputDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTextLength = 2000;

    enum class Tone { Accent, Danger };

    struct TextSpec {
        QString title;
        QString hint;
        int minLength = 1;
        std::optional<QString> note{};
        QString actionText = admin_text::kModConfirm;
        Tone tone = Tone::Accent;
        // The error shown under the field when the trimmed text is too short; empty:
        // the minimum and "자 이상 입력해주세요.".
        QString shortError{};
    };

    // A text of one to three growing lines (at most 2000 characters as the reader
    // counts them). The action trims it and closes only at `minLength` or more.
    static AdminInputDialog *openText(QWidget *anchor, const TextSpec &spec);
    // "매칭 이용 제한": the hours, 24 at the start; the action closes with the typed
    // text, which the caller reads as hours.
    static AdminInputDialog *openSuspendHours(QWidget *anchor);
    // The dialog of this kind open over the window of `anchor`, if any.
    static AdminInputDialog *current(QWidget *anchor);

    QLabel *titleLabel() const { return m_title; }
    QLabel *noteLabel() const { return m_note; }
    QLabel *errorLabel() const { return m_error; }
    QPlainTextEdit *textField() const { return m_text; } // null in the hours dialog
    QLineEdit *hoursField() const { return m_hours; }    // null in a text dialog
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *actionButton() const { return m_action; }

signals:
    // The trimmed text (or the hours field's text); the dialog closes right after.
    void submitted(const QString &text);

private:
    AdminInputDialog(QWidget *anchor, const QString &title, const QString &actionText, Tone tone);
    void finish(QWidget *field);
    void submitText();
    void fitTextHeight();

    QLabel *m_title;
    QLabel *m_note = nullptr;
    QLabel *m_error = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QLineEdit *m_hours = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_action;
    Tone m_tone;
    int m_minLength = 0;
    QString m_shortError;
};

} // namespace velto
