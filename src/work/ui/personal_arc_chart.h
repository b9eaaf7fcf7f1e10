#pragma once
// The quarterly progress chart: one teal point per quarter on a line, the first
// and last joined by a faint straight line, quarter labels under the points. The
// largest value sits at 15 % of the height from the top, 0 at 85 %. Assistive
// technology reads every quarter's figure as text.
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QStringList>
#include <QWidget>

namespace velto {

// What the painter draws for a chart of `size`: nothing when there is no value or
// the largest is 0.
struct ArcGeometry {
    QList<QPointF> points;
    bool joiningLine = false;
    // Labels drawn: one per point that has one, never more.
    qsizetype labelCount = 0;
    static ArcGeometry of(const QList<qint64> &values, qsizetype labels, QSizeF size);
};

class PersonalArcChart : public QWidget {
    Q_OBJECT
public:
    PersonalArcChart(QList<qint64> values, QStringList labels, QWidget *parent = nullptr);

    void setData(QList<qint64> values, QStringList labels);
    const QList<qint64> &values() const { return m_values; }
    ArcGeometry geometryNow() const;
    QSize sizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void describe();

    QList<qint64> m_values;
    QStringList m_labels;
};

} // namespace velto
