#pragma once
// Limits that count characters as the user sees them (grapheme clusters), not UTF-16
// code units: an emoji or a composed Hangul syllable is one character.
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace velto {

int graphemeCount(const QString &text);
// The first `count` grapheme clusters of `text`.
QString leftGraphemes(const QString &text, int count);
// Keeps the field's committed text at `max` characters; a syllable the input method
// is still composing shows until it is committed.
void limitGraphemes(QLineEdit *field, int max);
void limitGraphemes(QPlainTextEdit *field, int max);

} // namespace velto
