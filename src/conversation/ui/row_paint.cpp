#include "conversation/ui/row_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace velto {

RowText layoutRowText(QString text, const QFont &font, double lineHeight, int width, int maxLines,
                      const QList<QTextLayout::FormatRange> &formats)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const auto build = [&](const QString &t) {
        RowText p;
        p.lineHeight = lineHeight;
        p.layout = std::make_shared<QTextLayout>(t, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        p.layout->setTextOption(option);
        p.layout->setFormats(formats);
        p.layout->setCacheEnabled(true);
        p.layout->beginLayout();
        double y = 0, w = 0;
        for (;;) {
            QTextLine line = p.layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, y + (lineHeight - line.height()) / 2));
            y += lineHeight;
            w = std::max(w, line.naturalTextWidth());
        }
        p.layout->endLayout();
        p.width = std::min(width, int(std::ceil(w)));
        p.height = int(std::ceil(y));
        return p;
    };
    RowText p = build(text);
    if (maxLines > 0 && p.layout->lineCount() > maxLines) {
        const int cut = p.layout->lineAt(maxLines - 1).textStart();
        QString rest = text.mid(cut);
        rest.replace(QChar::LineSeparator, QLatin1Char(' '));
        p = build(text.left(cut) + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
    }
    return p;
}

RowText layoutRowText(const QString &text, const VeltoTextStyle &style, int width, int maxLines)
{
    return layoutRowText(text, style.font(), style.lineHeight(), width, maxLines);
}

void drawRowText(QPainter *p, const RowText &text, QPoint at, const QColor &color,
                 const QList<QTextLayout::FormatRange> &selections)
{
    if (!text.layout)
        return;
    p->setPen(color);
    text.layout->draw(p, at, selections);
}

TextBoxes boxesOf(const RowText &text, const QList<MarkedRange> &ranges)
{
    TextBoxes out;
    if (!text.layout || ranges.isEmpty())
        return out;
    const QTextLayout &layout = *text.layout;
    const int lines = layout.lineCount();
    out.each.reserve(ranges.size());
    int line = 0;
    for (const MarkedRange &range : ranges) {
        const int end = range.start + range.length;
        while (line < lines && layout.lineAt(line).textStart() + layout.lineAt(line).textLength() <= range.start)
            ++line;
        for (int i = line; i < lines; ++i) {
            const QTextLine at = layout.lineAt(i);
            if (at.textStart() >= end)
                break;
            const int from = std::max(range.start, at.textStart());
            const int to = std::min(end, at.textStart() + at.textLength());
            if (from >= to)
                continue;
            const double x1 = at.cursorToX(from), x2 = at.cursorToX(to);
            const double top = i * text.lineHeight;
            const QRectF box(std::min(x1, x2), top + 1, std::abs(x2 - x1), text.lineHeight - 2);
            out.each.append({range.number, box});
            // Boxes that meet on one line (spoilers typed side by side) are painted as one.
            if (!out.joined.isEmpty()) {
                QRectF &last = out.joined.back();
                if (last.top() == box.top() && box.left() <= last.right() + 0.5 && box.right() >= last.left() - 0.5) {
                    last = last.united(box);
                    continue;
                }
            }
            out.joined.append(box);
        }
    }
    return out;
}

std::optional<RowText> RowTextCache::find(const QString &key) const
{
    if (const RowText *kept = m_cache.object(key))
        return *kept;
    return std::nullopt;
}

void RowTextCache::insert(const QString &key, const RowText &text)
{
    m_cache.insert(key, new RowText(text), bytesOf(key, text));
}

qsizetype RowTextCache::bytesOf(const QString &key, const RowText &text)
{
    // A shaped character keeps its glyph, advance, offset, attributes and cluster
    // entries (about 48 bytes); a line about 96; the layout itself about a kilobyte.
    constexpr qsizetype kPerChar = 48, kPerLine = 96, kFixed = 1024;
    qsizetype bytes = kFixed + key.size() * qsizetype(sizeof(QChar));
    if (text.layout) {
        bytes += text.layout->text().size() * (kPerChar + qsizetype(sizeof(QChar)));
        bytes += text.layout->lineCount() * kPerLine;
        bytes += text.layout->formats().size() * qsizetype(sizeof(QTextLayout::FormatRange));
    }
    if (text.boxes)
        bytes += text.boxes->each.size() * qsizetype(sizeof(QPair<int, QRectF>)) +
                 text.boxes->joined.size() * qsizetype(sizeof(QRectF));
    return bytes;
}

void drawLineIcon(QPainter *p, const QRectF &rect, const QColor &color, const std::function<void(QPainter &)> &draw)
{
    p->save();
    p->translate(rect.topLeft());
    p->scale(rect.width() / 24.0, rect.height() / 24.0);
    p->setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p->setBrush(Qt::NoBrush);
    draw(*p);
    p->restore();
}

} // namespace velto
