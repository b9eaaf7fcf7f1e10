/*
 * A plain-text editor that tracks the input method's unfinished syllable so that listeners of
 * `fullTextChanged` see what the user is composing. Bare Enter asks for a send and Shift+Enter
 * inserts a line break. Both first turn the pending syllable into real text through
 * `commitPreedit`. `m_quiet` keeps the widget's own programmatic edits from raising a change
 * notice.
 */
#include "conversation/ui/compose_edit.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>

namespace velto {

ComposeEdit::ComposeEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setPlaceholderText(QStringLiteral("메시지"));
    setAccessibleName(QStringLiteral("메시지"));
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // `textChanged` also fires for the edits `replaceText` and `commitPreedit` make; `m_quiet` is
    // set around those so they raise no `fullTextChanged`.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_quiet)
            emit fullTextChanged(fullText());
    });
}

QSize ComposeEdit::sizeHint() const
{
    // The field grows with its content from one to five lines and scrolls beyond that; for
    // example, 3 lines at 18px spacing give 3*18+16 = 70px.
    const int lines = std::clamp(document()->lineCount(), 1, 5);
    return QSize(200, fontMetrics().lineSpacing() * lines + 16);
}

QString ComposeEdit::fullText() const
{
    QString text = toPlainText();
    // The preedit lives only in `m_preedit`, not in the document, so it is spliced in at the
    // caret; the clamp keeps the insert position within the committed text.
    if (!m_preedit.isEmpty())
        text.insert(std::clamp(textCursor().position(), 0, int(text.size())), m_preedit);
    return text;
}

void ComposeEdit::replaceText(const QString &text)
{
    // The input method is reset so that the dropped syllable does not come back with its next
    // event.
    if (!m_preedit.isEmpty()) {
        m_preedit.clear();
        if (QInputMethod *im = QGuiApplication::inputMethod())
            im->reset();
    }
    m_quiet = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_quiet = false;
    updateGeometry();
}

void ComposeEdit::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // Commit the unfinished syllable ourselves, then tell the input method to drop it,
    // so it is neither lost nor typed a second time.
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    m_preedit.clear();
    m_quiet = true;
    QPlainTextEdit::inputMethodEvent(&commit);
    m_quiet = false;
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
}

void ComposeEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // An event whose preedit string is empty means composition ended, which clears `m_preedit`.
    m_preedit = event->preeditString();
    QPlainTextEdit::inputMethodEvent(event);
    emit fullTextChanged(fullText());
    updateGeometry();
}

void ComposeEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries `KeypadModifier`, so it is masked off to treat both Enter keys and
    // their Shift variants alike.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && mods == Qt::NoModifier) {
        commitPreedit();
        emit sendRequested();
        event->accept();
        return;
    }
    if (enter && mods == Qt::ShiftModifier) {
        commitPreedit();
        QTextCursor cursor = textCursor();
        cursor.insertText(QStringLiteral("\n")); // replaces the selection
        setTextCursor(cursor);
        event->accept();
        updateGeometry();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    updateGeometry();
}

} // namespace velto
