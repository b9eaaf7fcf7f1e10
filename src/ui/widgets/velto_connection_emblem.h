#pragma once
// The brand emblem: a gradient ring open at top and bottom around a gold core,
// in fixed colours whatever the theme.
#include <QWidget>

class QPainter;

namespace velto {

class VeltoConnectionEmblem : public QWidget {
    Q_OBJECT
public:
    explicit VeltoConnectionEmblem(qreal size, QWidget *parent = nullptr);

    struct Geometry {
        qreal ringRadius;   // R = 0.4 × s
        qreal gapAngle;     // g = asin(0.25), radians
        qreal strokeWidth;  // 0.14 × s
        qreal ringDiameter; // R + 0.26 × s
        qreal coreRadius;   // 0.42 × stroke width
    };
    static Geometry geometryFor(qreal side);
    static void paint(QPainter &p, const QRectF &area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_size;
};

} // namespace velto
