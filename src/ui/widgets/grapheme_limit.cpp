/*
 * Counts and cuts text by grapheme clusters with QTextBoundaryFinder. It connects change handlers
 * to line and plain-text edits that cut text beyond the limit and put the cursor no further than
 * the new end.
 */
#include "ui/widgets/grapheme_limit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextBoundaryFinder>

namespace velto {

int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Each boundary after the start closes one cluster. At the end toNextBoundary returns -1, so
    // empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // If the text has fewer clusters than asked for, the whole text is kept.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

void limitGraphemes(QLineEdit *field, int max)
{
    QObject::connect(field, &QLineEdit::textChanged, field, [field, max](const QString &text) {
        if (graphemeCount(text) <= max)
            return;
        const int cursor = field->cursorPosition();
        const QString kept = leftGraphemes(text, max);
        // setText emits textChanged again, but the kept text is within the limit, so that second
        // call returns at once.
        field->setText(kept);
        // A cursor that was past the cut lands at the new end.
        field->setCursorPosition(std::min<int>(cursor, int(kept.size())));
    });
}

void limitGraphemes(QPlainTextEdit *field, int max)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, max] {
        const QString text = field->toPlainText();
        if (graphemeCount(text) <= max)
            return;
        const int cursor = field->textCursor().position();
        const QString kept = leftGraphemes(text, max);
        field->setPlainText(kept);
        QTextCursor at = field->textCursor();
        at.setPosition(std::min<int>(cursor, int(kept.size())));
        field->setTextCursor(at);
    });
}

} // namespace velto
