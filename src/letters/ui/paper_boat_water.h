#pragma once
// The voice letters' emblem: a line paper boat riding three widening ripples. The
// composer drifts it away, the waiting screen bobs it, the expired and heard cards
// draw it faded.
#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;

namespace velto {

// The boat: a sail, a mast and a hull in strokes of 2 with round ends.
class PaperBoatMark {
public:
    static void paint(QPainter &p, const QRectF &square, const QColor &color, qreal opacity);
};

// Three ellipses centred in a box w wide and w/2 high; `expansion` (0-1) widens and
// fades them.
class RippleField {
public:
    static void paint(QPainter &p, const QRectF &box, const QColor &color, qreal expansion, qreal opacity);
};

// Boat and ripples in a box 2.6 s wide and 1.5 s high; the boat sits 0.12 s above the
// centre, shifted by its offset. The whole emblem is one image with a spoken label.
class PaperBoatWater : public QWidget {
    Q_OBJECT
public:
    PaperBoatWater(int size, QColor boat, QColor ripple, const QString &label, QWidget *parent = nullptr);

    void setBoatOffset(QPointF offset);
    void setBoatOpacity(qreal opacity);
    void setRippleExpansion(qreal expansion);
    void setRippleOpacity(qreal opacity);
    // Draws the emblem at `scale` of its size, about its centre.
    void setScale(qreal scale);
    void setLabel(const QString &label);

    QPointF boatOffset() const { return m_offset; }
    qreal boatOpacity() const { return m_boatOpacity; }
    qreal rippleExpansion() const { return m_expansion; }
    qreal rippleOpacity() const { return m_rippleOpacity; }
    qreal scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
    QColor m_boat;
    QColor m_ripple;
    QPointF m_offset;
    qreal m_boatOpacity = 1.0;
    qreal m_expansion = 0.0;
    qreal m_rippleOpacity = 1.0;
    qreal m_scale = 1.0;
};

} // namespace velto
