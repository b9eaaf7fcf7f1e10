#pragma once
// Reads an outline pasted from a notes app: indentation by spaces or tabs, check
// boxes, bullets, numbering, tree markers and Markdown headings, as people write
// them by hand. Pure and total: any text gives a (possibly empty) list.
#include <QList>
#include <QString>
#include <QStringView>

namespace velto {

// One recognised line of an outline.
struct ParsedNode {
    QString title; // without indentation, check box, markers and trailing white space; never empty
    int depth = 0; // 0 (top level) to 10
    bool checked = false;

    bool operator==(const ParsedNode &) const = default;
};

// The lines of `text` that carry a title, in their order.
QList<ParsedNode> parseOutlineText(QStringView text);

// Whether a line is empty or only white space in the outline's sense (which counts
// U+FEFF and U+0085 as white space, as pasted text often carries them).
bool isBlankOutlineLine(QStringView line);

// `text` without the white space of that same set at either end.
QString trimOutlineSpace(QStringView text);

} // namespace velto
