#pragma once
// The conversation's compose field.
#include <QPlainTextEdit>

namespace velto {

// The compose bar's text field: Enter sends, Shift+Enter breaks the line, and an
// input method's unfinished syllable counts as typed text.
class ComposeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposeEdit(QWidget *parent = nullptr);
    // The text with the unfinished syllable at the caret.
    QString fullText() const;
    const QString &preedit() const { return m_preedit; }
    // Replaces the text, dropping any unfinished syllable, without a change notice.
    void replaceText(const QString &text);
    QSize sizeHint() const override;

signals:
    void sendRequested();
    void fullTextChanged(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void commitPreedit();
    QString m_preedit;
    bool m_quiet = false;
};

} // namespace velto
