/*
 * Draws the paper-boat emblem. PaperBoatMark strokes a boat inside a square, and RippleField
 * strokes three flattened ellipses inside a box; both are static painters that save and restore
 * the painter. PaperBoatWater is a fixed-size widget that holds the boat offset, the boat and
 * ripple opacities, the ripple expansion and a scale. Each of its setters repaints only when the
 * value changes. paintEvent scales about the centre, draws the ripples first and then the boat on
 * top of them.
 */
#include "letters/ui/paper_boat_water.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velto {

void PaperBoatMark::paint(QPainter &p, const QRectF &square, const QColor &color, qreal opacity)
{
    const qreal w = square.width();
    const qreal h = square.height();
    // Maps fractions of the square to points, so the whole drawing scales with the square; on a
    // 72-wide square at the origin, (0.5, 0.26) lands at (36, 18.72).
    const auto at = [&](qreal x, qreal y) { return QPointF(square.left() + x * w, square.top() + y * h); };
    p.save();
    // Multiplies the painter's existing opacity rather than replacing it, and clamps out-of-range
    // input to 0–1.
    p.setOpacity(p.opacity() * std::clamp(opacity, 0.0, 1.0));
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath sail;
    sail.moveTo(at(0.5, 0.26));
    sail.lineTo(at(0.15, 0.6));
    sail.lineTo(at(0.85, 0.6));
    sail.closeSubpath();
    p.drawPath(sail);
    p.drawLine(at(0.5, 0.26), at(0.5, 0.6));
    QPainterPath hull;
    // The hull starts and ends at the sail's two lower corners, so the two shapes share that edge;
    // the hull path is left open and only stroked.
    hull.moveTo(at(0.15, 0.6));
    hull.lineTo(at(0.27, 0.76));
    hull.lineTo(at(0.73, 0.76));
    hull.lineTo(at(0.85, 0.6));
    p.drawPath(hull);
    p.restore();
}

void RippleField::paint(QPainter &p, const QRectF &box, const QColor &color, qreal expansion, qreal opacity)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // Outer rings are fainter: at expansion 0 and opacity 1 the three alphas are 1, 0.72 and
        // 0.44, and at expansion 1 each is multiplied by 0.4. An expansion above about 1.67 makes
        // the product negative, which the clamp turns into 0.
        const qreal alpha = std::clamp((1 - 0.28 * i) * (1 - 0.6 * expansion) * opacity, 0.0, 1.0);
        QColor c = color;
        // Scales the colour's own alpha, so a translucent ripple colour stays translucent.
        c.setAlphaF(float(c.alphaF() * alpha));
        p.setPen(QPen(c, 1.5));
        // Horizontal radius; the vertical radius is 0.28 of it. In a 187.2-wide box, ring 0 is 0.3
        // × 93.6 ≈ 28 at rest. Ring 2 at full expansion reaches 0.74 × 1.3 ≈ 0.96 of the
        // half-width, so it stays inside the box.
        const qreal d = (0.3 + 0.22 * i) * (box.width() / 2) * (1 + 0.3 * expansion);
        p.drawEllipse(box.center(), d, 0.28 * d);
    }
    p.restore();
}

PaperBoatWater::PaperBoatWater(int size, QColor boat, QColor ripple, const QString &label, QWidget *parent)
    : QWidget(parent), m_size(size), m_boat(boat), m_ripple(ripple)
{
    // Fixes the widget at its size hint so layouts never stretch it, and the geometry paintEvent
    // derives from m_size always fits.
    setFixedSize(sizeHint());
    setLabel(label);
    setFocusPolicy(Qt::NoFocus);
}

// With size 72 this gives 187 × 108.
QSize PaperBoatWater::sizeHint() const { return {int(std::lround(2.6 * m_size)), int(std::lround(1.5 * m_size))}; }

void PaperBoatWater::setLabel(const QString &label)
{
    // The label goes only to accessibility and nothing is drawn for it; the description is
    // emptied.
    setAccessibleName(label);
    setAccessibleDescription(QString());
}

void PaperBoatWater::setBoatOffset(QPointF offset)
{
    if (m_offset != offset) {
        m_offset = offset;
        update();
    }
}

void PaperBoatWater::setBoatOpacity(qreal opacity)
{
    // qFuzzyCompare is relative, so a value of exactly 0 only matches another exact 0; a change to
    // or from 0 therefore always repaints.
    if (!qFuzzyCompare(m_boatOpacity, opacity)) {
        m_boatOpacity = opacity;
        update();
    }
}

void PaperBoatWater::setRippleExpansion(qreal expansion)
{
    if (!qFuzzyCompare(m_expansion, expansion)) {
        m_expansion = expansion;
        update();
    }
}

void PaperBoatWater::setRippleOpacity(qreal opacity)
{
    if (!qFuzzyCompare(m_rippleOpacity, opacity)) {
        m_rippleOpacity = opacity;
        update();
    }
}

void PaperBoatWater::setScale(qreal scale)
{
    if (!qFuzzyCompare(m_scale, scale)) {
        m_scale = scale;
        update();
    }
}

void PaperBoatWater::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Translate to the centre, scale, then translate back, so a scale below 1 shrinks the emblem
    // toward the middle rather than toward the top-left corner.
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.scale(m_scale, m_scale);
    p.translate(-centre);
    const qreal s = m_size;
    const qreal w = 2.6 * s;
    // The ripple box is 2.6 s wide and half that high, centred; at s = 72 it is 187.2 × 93.6,
    // inside the 108-high widget.
    RippleField::paint(p, QRectF(centre.x() - w / 2, centre.y() - w / 4, w, w / 2), m_ripple, m_expansion,
                       m_rippleOpacity);
    // The boat's square is raised 0.12 s (8.64 at s = 72) and then moved by the offset. It is
    // painted after the ripples so it sits over them.
    const QPointF boatCentre = centre + m_offset - QPointF(0, 0.12 * s);
    PaperBoatMark::paint(p, QRectF(boatCentre.x() - s / 2, boatCentre.y() - s / 2, s, s), m_boat, m_boatOpacity);
}

} // namespace velto
