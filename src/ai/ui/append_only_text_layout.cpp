/*
 * Implements the streaming layout by splitting the text into frozen blocks, each a settled
 * QTextLayout with its top and height, plus one tail layout from the start of the last unsettled
 * line. `layoutMore` feeds slices to `layoutPiece`, which freezes each finished paragraph and
 * hands the rest to `layoutTail`, which in turn freezes all but the tail's last line. Height, line
 * count and drawing combine the frozen blocks with the tail, which sits just below
 * `m_frozenHeight`.
 */
#include "ai/ui/append_only_text_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

namespace velto {

AppendOnlyTextLayout::AppendOnlyTextLayout(const QFont &font) : m_font(font) { layoutTail(); }

void AppendOnlyTextLayout::setFont(const QFont &font)
{
    m_font = font;
    // A copy is passed because `setTextLazily` resets, and resetting clears `m_text`, which a
    // reference argument would share.
    setTextLazily(QString(m_text));
}

void AppendOnlyTextLayout::setWidth(qreal width)
{
    if (qFuzzyCompare(width, m_width))
        return;
    // Widths under 1 are raised to 1.
    m_width = std::max<qreal>(1, width);
    setTextLazily(QString(m_text));
}

void AppendOnlyTextLayout::reset()
{
    m_text.clear();
    m_laidOut = 0;
    m_frozen.clear();
    m_frozenHeight = 0;
    m_frozenNaturalWidth = 0;
    m_tail.clear();
}

void AppendOnlyTextLayout::setText(const QString &text)
{
    setTextLazily(text);
    // With the whole remaining length as budget the first call lays everything out; the loop only
    // repeats until `isComplete` holds.
    while (!layoutMore(m_text.size())) {
    }
}

void AppendOnlyTextLayout::setTextLazily(const QString &text)
{
    reset();
    m_text = text;
    m_lastRelayout = 0;
    // An empty text still gets a tail layout, so height, line count and drawing always have one to
    // read.
    if (text.isEmpty())
        layoutTail();
    else
        layoutMore();
}

bool AppendOnlyTextLayout::layoutMore(qsizetype budget)
{
    m_lastRelayout = 0;
    // At least one unit, at most what remains; e.g. 5000 units with 2048 laid out and the default
    // budget take units 2048 to 4095.
    qsizetype n = std::min(std::max<qsizetype>(1, budget), m_text.size() - m_laidOut);
    if (n <= 0)
        return true;
    // A surrogate pair is laid out whole.
    if (m_laidOut + n < m_text.size() && m_text.at(m_laidOut + n - 1).isHighSurrogate())
        ++n;
    const QStringView piece = QStringView(m_text).mid(m_laidOut, n);
    m_laidOut += n;
    layoutPiece(piece);
    return isComplete();
}

qreal AppendOnlyTextLayout::height() const
{
    const qreal laidOut = m_frozenHeight + m_tailHeight;
    if (isComplete() || m_laidOut == 0)
        return laidOut;
    // The laid-out height scaled up to the whole text: 300 px for 1000 of 4000 units gives 300 +
    // 0.3 × 3000 = 1200 px.
    return laidOut + laidOut / qreal(m_laidOut) * qreal(m_text.size() - m_laidOut);
}

int AppendOnlyTextLayout::lineCount() const
{
    int lines = m_tailLayout ? m_tailLayout->lineCount() : 0;
    for (const Block &b : m_frozen)
        lines += b.layout->lineCount();
    return lines;
}

std::unique_ptr<QTextLayout> AppendOnlyTextLayout::makeLayout(const QString &text, qreal *height, qreal *natural) const
{
    auto layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal leading = QFontMetricsF(m_font).leading();
    qreal y = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(m_width);
        // Leading goes above every line, the first included, so the height is the sum of line
        // heights plus one leading per line.
        y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    *height = y;
    *natural = widest;
    return layout;
}

void AppendOnlyTextLayout::freeze(const QString &text)
{
    Block block;
    qreal natural = 0;
    block.layout = makeLayout(text, &block.height, &natural);
    block.top = m_frozenHeight;
    m_frozenHeight += block.height;
    m_frozenNaturalWidth = std::max(m_frozenNaturalWidth, natural);
    m_frozen.push_back(std::move(block));
}

void AppendOnlyTextLayout::layoutTail()
{
    m_lastRelayout += int(m_tail.size());
    // `m_lastRelayout` counts every unit laid out again, here the whole tail and, when it splits,
    // the kept last line once more.
    m_tailLayout = makeLayout(m_tail, &m_tailHeight, &m_tailNaturalWidth);
    // Every line but the last is settled: greedy wrapping from a line's start gives
    // the same lines again, so they can be kept as they are.
    const int lines = m_tailLayout->lineCount();
    if (lines > 1) {
        // E.g. a tail wrapping into three lines whose last starts at unit 50: units 0 to 49 become
        // a frozen block and the tail keeps the rest.
        const int lastStart = m_tailLayout->lineAt(lines - 1).textStart();
        freeze(m_tail.left(lastStart));
        m_tail = m_tail.mid(lastStart);
        m_lastRelayout += int(m_tail.size());
        m_tailLayout = makeLayout(m_tail, &m_tailHeight, &m_tailNaturalWidth);
    }
}

void AppendOnlyTextLayout::append(QStringView piece)
{
    m_lastRelayout = 0;
    if (piece.isEmpty())
        return;
    m_text += piece;
    layoutMore();
}

void AppendOnlyTextLayout::layoutPiece(QStringView piece)
{
    // Each finished paragraph is settled whole; the rest joins the tail.
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = piece.indexOf(QLatin1Char('\n'), from);
        if (nl < 0)
            break;
        // The newline itself goes into neither the block nor the tail, though `m_laidOut` counted
        // it.
        m_tail += piece.mid(from, nl - from);
        freeze(m_tail);
        m_tail.clear();
        from = nl + 1;
    }
    m_tail += piece.mid(from);
    layoutTail();
}

void AppendOnlyTextLayout::draw(QPainter *p, const QPointF &origin, const QRectF &clip) const
{
    // Clip edges moved into layout coordinates; the search below finds the first block whose
    // bottom passes clipTop, e.g. blocks at 0, 20 and 40, each 20 high, with clipTop 25 start
    // drawing at the block at 20.
    const qreal clipTop = clip.top() - origin.y();
    const qreal clipBottom = clip.bottom() - origin.y();
    // The first block that reaches the clip, by its top (blocks are in order).
    auto it = std::upper_bound(m_frozen.begin(), m_frozen.end(), clipTop,
                               [](qreal y, const Block &b) { return y < b.top + b.height; });
    // A block holds many lines: each draws only those that meet the clip.
    for (; it != m_frozen.end() && it->top <= clipBottom; ++it)
        it->layout->draw(p, origin + QPointF(0, it->top), {}, clip);
    // The tail sits right below the frozen blocks and is skipped when the clip ends above it.
    if (m_tailLayout && m_frozenHeight <= clipBottom)
        m_tailLayout->draw(p, origin + QPointF(0, m_frozenHeight), {}, clip);
}

} // namespace velto
