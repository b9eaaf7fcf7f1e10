#pragma once
// An alert dialog: a title, a message or one text field, and two text buttons, the
// first of which ("취소") closes it and does nothing else. It opens window-modal
// with `open()`, so no nested event loop runs: the caller reacts to `confirmed`.
// It deletes itself when it closes and closes when the widget that opened it goes.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velto {

class VeltoAlertDialog : public QDialog {
    Q_OBJECT
public:
    enum class Tone { Accent, Danger };

    // A dialog with a message.
    static VeltoAlertDialog *openMessage(QWidget *anchor, const QString &title, const QString &message,
                                         const QString &cancelText, const QString &actionText, Tone tone);
    // A dialog with one text field that holds `text`, shows `hint` while empty, takes
    // focus and accepts at most `maxLength` characters (an input method's unfinished
    // syllable shows, committed syllables are kept up to the limit); a counter shows
    // the length.
    static VeltoAlertDialog *openTextField(QWidget *anchor, const QString &title, const QString &text,
                                           const QString &hint, int maxLength, const QString &cancelText,
                                           const QString &actionText, Tone tone);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; } // null for a text field dialog
    QLineEdit *lineEdit() const { return m_field; }    // null for a message dialog
    QLabel *counterLabel() const { return m_counter; } // null for a message dialog
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *actionButton() const { return m_action; }

signals:
    // The second button was pressed (with the field's text; empty for a message
    // dialog). The dialog closes right after.
    void confirmed(const QString &text);

private:
    VeltoAlertDialog(QWidget *anchor, const QString &title, const QString &cancelText, const QString &actionText,
                     Tone tone);
    void finishLayout();
    void updateCounter();

    QLabel *m_title;
    QLabel *m_message = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_action;
    Tone m_tone;
};

} // namespace velto
