// The outline reader over the habits of hand-written notes: indentation units,
// tabs, check boxes, markers, headings and the lines that give nothing.
#include "todos/outline_parser.h"

#include <gtest/gtest.h>
#include <ostream>

using namespace velto;

namespace velto {
// Failures print the node readably.
void PrintTo(const ParsedNode &n, std::ostream *os)
{
    *os << '{' << n.title.toStdString() << ", depth " << n.depth << (n.checked ? ", checked" : "") << '}';
}
} // namespace velto

namespace {

// Lines written as in a notes app, with ␣ for a space and ⇥ for a tab so that the
// indentation stays visible in the table.
QString outline(QString text)
{
    text.replace(QChar(u'␣'), QLatin1Char(' '));
    text.replace(QChar(u'⇥'), QLatin1Char('\t'));
    return text;
}

ParsedNode node(const char *title, int depth = 0, bool checked = false)
{
    return ParsedNode{outline(QString::fromUtf8(title)), depth, checked};
}

} // namespace

TEST(OutlineParser, ReadsIndentationMarkersCheckBoxesAndHeadings)
{
    struct Case {
        QString text;
        QList<ParsedNode> expected;
    };
    const Case cases[] = {
        // Indentation: the smallest space indent is one level, tabs count one each.
        {"1.␣Plan\n␣␣ㄴ␣Design\n␣␣ㄴ␣Review", {node("Plan"), node("Design", 1), node("Review", 1)}},
        {"Top\n␣␣␣␣Child\n␣␣␣␣␣␣␣␣Grandchild", {node("Top"), node("Child", 1), node("Grandchild", 2)}},
        {"A\n␣␣B\n␣␣␣C", {node("A"), node("B", 1), node("C", 1)}},
        {"⇥⇥-␣Task", {node("Task", 2)}},
        {"⇥␣␣-␣Task", {node("␣␣-␣Task", 1)}},
        {"⇥A\n␣␣␣B", {node("A", 1), node("B", 1)}}, // tab lines leave the unit to the space lines
        {"A\n␣␣␣B\n⇥⇥C", {node("A"), node("B", 1), node("C", 2)}},
        {"⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥⇥Deep", {node("Deep", 10)}},
        {QStringLiteral("A\n  B\n") + QString(40, QLatin1Char(' ')) + QStringLiteral("C"),
         {node("A"), node("B", 1), node("C", 10)}},
        // Check boxes, looked for before the markers.
        {"[x]␣Done", {node("Done", 0, true)}},
        {"[␣]␣Open", {node("Open")}},
        {"-␣[x]␣Done", {node("[x]␣Done")}},
        {"[X]␣-␣Done", {node("Done", 0, true)}},
        {"[]␣Item", {node("[]␣Item")}},
        {"☑␣Sent\n☐Draft", {node("Sent", 0, true), node("Draft")}},
        // Markers: each at most once, in their order.
        {"└␣-␣1.␣①␣Deep", {node("Deep")}},
        {"-␣-␣Twice", {node("-␣Twice")}},
        {"-Item\n*␣Star\n+␣Plus", {node("-Item"), node("Star"), node("Plus")}},
        {"(3)␣Item\n③Item\n3)␣Item\n├Item", {node("Item"), node("Item"), node("Item"), node("Item")}},
        {"1.2␣Scope", {node("2␣Scope")}},
        {"⑪␣Eleventh\n⑩␣Tenth", {node("⑪␣Eleventh"), node("Tenth")}},
        {"()␣Item\n(x)␣Item", {node("()␣Item"), node("(x)␣Item")}},
        {"１.␣Wide", {node("１.␣Wide")}}, // full-width digits are no numbers
        // Headings set the depth and may follow the markers.
        {"␣␣##␣Section", {node("Section", 1)}},
        {"#Tag\n#######␣Seven", {node("#Tag"), node("#######␣Seven")}},
        {"A\n␣␣###␣Sub\n-␣#␣Top", {node("A"), node("Sub", 2), node("Top")}},
        // Arrows are kept for the preview to highlight.
        {"Plan␣->␣Ship␣→␣Done", {node("Plan␣->␣Ship␣→␣Done")}},
        // Lines that reduce to nothing.
        {"␣␣-␣\n1.\n##␣\n[x]\n☑", {}},
        {"", {}},
        {"\n␣⇥\n\u3000\n\uFEFF", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOutlineText(outline(c.text)), c.expected) << c.text.toStdString();
}

TEST(OutlineParser, CarriageReturnsAndExoticWhiteSpaceAreWhiteSpace)
{
    EXPECT_EQ(parseOutlineText(outline(QStringLiteral("1.␣Plan\r\n␣␣ㄴ␣Design\r\n\r\n"))),
              parseOutlineText(outline(QStringLiteral("1.␣Plan\n␣␣ㄴ␣Design\n"))));
    // A no-break space and an ideographic space indent; U+0085 trims but does not
    // end a marker, so "-" followed by it stays in the title.
    EXPECT_EQ(parseOutlineText(QStringLiteral("A\n\u00A0\u3000B\n-\u0085C")),
              (QList<ParsedNode>{node("A"), node("B", 1), ParsedNode{QStringLiteral("-\u0085C"), 0, false}}));
    // A lone carriage return never splits a line.
    EXPECT_EQ(parseOutlineText(QStringLiteral("A\rB")), QList<ParsedNode>{node("A\rB")});
}

TEST(OutlineParser, BlankLinesAreTheOutlinesOwnWhiteSpace)
{
    EXPECT_TRUE(isBlankOutlineLine(u""));
    EXPECT_TRUE(isBlankOutlineLine(u" \t\r\u00A0\u3000\uFEFF\u0085"));
    EXPECT_FALSE(isBlankOutlineLine(u"  ㄴ"));
}
