#include "todos/outline_parser.h"

#include <algorithm>
#include <limits>

namespace velto {

namespace {

constexpr int kMaxOutlineDepth = 10;
constexpr int kDefaultIndentUnit = 2;
constexpr int kMaxHeadingLevel = 6;

// The white space that trimming removes.
bool isOutlineSpace(char16_t ch)
{
    return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000 || ch == 0xFEFF;
}

// The white space of the markers' patterns: the same set without U+0085.
bool isPatternSpace(char16_t ch) { return ch != 0x85 && isOutlineSpace(ch); }

bool isAsciiDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

qsizetype leadingSpaces(QStringView s)
{
    qsizetype n = 0;
    while (n < s.size() && isOutlineSpace(s[n].unicode()))
        ++n;
    return n;
}

qsizetype patternSpacesFrom(QStringView s, qsizetype at)
{
    while (at < s.size() && isPatternSpace(s[at].unicode()))
        ++at;
    return at;
}

QStringView trimEnd(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && isOutlineSpace(s[end - 1].unicode()))
        --end;
    return s.first(end);
}

// Removes a check box from the start of `rest`; answers whether it marked the line done.
bool takeCheckBox(QStringView &rest)
{
    if (rest.size() >= 3 && rest[0] == u'[' && rest[2] == u']' &&
        (rest[1] == u'x' || rest[1] == u'X' || rest[1] == u' ')) {
        const bool checked = rest[1] != u' ';
        rest = rest.sliced(patternSpacesFrom(rest, 3));
        return checked;
    }
    if (!rest.isEmpty() && (rest[0] == u'\u2611' || rest[0] == u'\u2610')) {
        const bool checked = rest[0] == u'\u2611';
        qsizetype at = 1;
        while (at < rest.size() && isOutlineSpace(rest[at].unicode()))
            ++at;
        rest = rest.sliced(at);
        return checked;
    }
    return false;
}

// Each marker is removed at most once, in this order, and only at the start.
void takeMarkers(QStringView &rest)
{
    // A tree marker: ㄴ, └ or ├.
    if (!rest.isEmpty() && (rest[0] == u'\u3134' || rest[0] == u'\u2514' || rest[0] == u'\u251C'))
        rest = rest.sliced(patternSpacesFrom(rest, 1));
    // A bullet needs white space after it, so "-Item" keeps its hyphen.
    if (rest.size() >= 2 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+') &&
        isPatternSpace(rest[1].unicode()))
        rest = rest.sliced(patternSpacesFrom(rest, 2));
    // "(3)".
    if (!rest.isEmpty() && rest[0] == u'(') {
        qsizetype at = 1;
        while (at < rest.size() && isAsciiDigit(rest[at].unicode()))
            ++at;
        if (at > 1 && at < rest.size() && rest[at] == u')')
            rest = rest.sliced(patternSpacesFrom(rest, at + 1));
    }
    // "3." and "3)".
    {
        qsizetype at = 0;
        while (at < rest.size() && isAsciiDigit(rest[at].unicode()))
            ++at;
        if (at > 0 && at < rest.size() && (rest[at] == u'.' || rest[at] == u')'))
            rest = rest.sliced(patternSpacesFrom(rest, at + 1));
    }
    // ① to ⑩; higher circled numbers stay in the title.
    if (!rest.isEmpty() && rest[0] >= u'\u2460' && rest[0] <= u'\u2469')
        rest = rest.sliced(patternSpacesFrom(rest, 1));
}

// A Markdown heading sets the depth from its level; answers -1 when there is none.
int takeHeading(QStringView &rest)
{
    qsizetype hashes = 0;
    while (hashes < rest.size() && rest[hashes] == u'#')
        ++hashes;
    if (hashes < 1 || hashes > kMaxHeadingLevel || hashes >= rest.size() || !isPatternSpace(rest[hashes].unicode()))
        return -1;
    rest = rest.sliced(patternSpacesFrom(rest, hashes));
    return int(hashes) - 1;
}

QList<QStringView> outlineLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.sliced(start));
    return lines;
}

} // namespace

bool isBlankOutlineLine(QStringView line) { return leadingSpaces(line) == line.size(); }

QString trimOutlineSpace(QStringView text) { return trimEnd(text.sliced(leadingSpaces(text))).toString(); }

QList<ParsedNode> parseOutlineText(QStringView text)
{
    QList<ParsedNode> nodes;
    if (isBlankOutlineLine(text))
        return nodes;
    const QList<QStringView> lines = outlineLines(text);

    // The smallest space indentation is one level; tab-indented lines count tabs instead.
    qsizetype unit = std::numeric_limits<qsizetype>::max();
    for (QStringView line : lines) {
        if (isBlankOutlineLine(line) || line[0] == u'\t')
            continue;
        const qsizetype lead = leadingSpaces(line);
        if (lead > 0)
            unit = std::min(unit, lead);
    }
    if (unit == std::numeric_limits<qsizetype>::max())
        unit = kDefaultIndentUnit;

    for (QStringView line : lines) {
        if (isBlankOutlineLine(line))
            continue;
        qsizetype depth = 0;
        QStringView rest;
        if (line[0] == u'\t') {
            while (depth < line.size() && line[depth] == u'\t')
                ++depth;
            rest = line.sliced(depth);
        } else {
            const qsizetype lead = leadingSpaces(line);
            depth = lead / unit;
            rest = line.sliced(lead);
        }
        depth = std::min<qsizetype>(depth, kMaxOutlineDepth);

        const bool checked = takeCheckBox(rest);
        takeMarkers(rest);
        if (const int level = takeHeading(rest); level >= 0)
            depth = std::min(level, kMaxOutlineDepth);

        const QStringView title = trimEnd(rest);
        if (title.isEmpty())
            continue;
        nodes.append(ParsedNode{title.toString(), int(depth), checked});
    }
    return nodes;
}

} // namespace velto
