#pragma once
// The assistant's line icons that the shared set lacks, painted in code so that a
// delegate can draw them straight into a row. Its rocket, shield and locks come from
// the shared set; the circled check and the clock are the shared glyphs too, named
// here so that one table of states can pick among all of the assistant's icons.
#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace velto {

enum class AiGlyph {
    Robot,
    Cloud,
    Laptop,
    CheckCircle,
    ErrorCircle,
    CancelCircle,
    PersonCheck,
    Clock,
    Sync,
    TimerOff,
};

// Paints `glyph` into the square at the top left of `box`; the painter's state is kept.
void paintAiGlyph(QPainter &p, const QRectF &box, AiGlyph glyph, const QColor &color);
QIcon aiGlyphIcon(AiGlyph glyph, int size, const QColor &color);

} // namespace velto
