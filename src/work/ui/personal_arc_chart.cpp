/*
 * Turns quarterly counts into points for the current widget size and paints them. ArcGeometry::of
 * maps the values to points. paintEvent draws from that geometry: the faint first-to-last line,
 * the teal polyline, the dots and the clamped labels. The widget keeps its values and labels and
 * rebuilds their accessible text whenever they change.
 */
#include "work/ui/personal_arc_chart.h"

#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velto {

ArcGeometry ArcGeometry::of(const QList<qint64> &values, qsizetype labels, QSizeF size)
{
    ArcGeometry g;
    if (values.isEmpty())
        return g;
    // The largest value sets the vertical scale. With no values, or a largest of 0 or less, the
    // geometry is empty and nothing is painted.
    const qint64 most = *std::max_element(values.begin(), values.end());
    if (most <= 0)
        return g;
    const double w = size.width();
    const double h = size.height();
    // A single value sits at x 0. Example: values 2, 4, 1 on a 300 by 160 chart give x of 0, 150
    // and 300. y is 136 minus value/4 times 112, giving 80, 24 and 108.
    const double d = values.size() > 1 ? double(values.size() - 1) : 1.0;
    for (qsizetype i = 0; i < values.size(); ++i)
        g.points << QPointF(double(i) * w / d, 0.85 * h - (double(values[i]) / double(most)) * 0.7 * h);
    g.joiningLine = g.points.size() >= 2;
    g.labelCount = std::min(labels, g.points.size());
    return g;
}

PersonalArcChart::PersonalArcChart(QList<qint64> values, QStringList labels, QWidget *parent)
    : QWidget(parent), m_values(std::move(values)), m_labels(std::move(labels))
{
    setFixedHeight(160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    describe();
}

void PersonalArcChart::setData(QList<qint64> values, QStringList labels)
{
    // Unchanged data skips the accessible text rebuild and the repaint.
    if (values == m_values && labels == m_labels)
        return;
    m_values = std::move(values);
    m_labels = std::move(labels);
    describe();
    update();
}

void PersonalArcChart::describe()
{
    setAccessibleName(wt::kArcChartName);
    QStringList figures;
    for (qsizetype i = 0; i < m_values.size(); ++i)
        figures << (i < m_labels.size() ? m_labels[i] + QStringLiteral(" ") : QString()) +
                       QString::number(m_values[i]) + wt::kCountSuffix;
    setAccessibleDescription(figures.join(QStringLiteral(", ")));
}

ArcGeometry PersonalArcChart::geometryNow() const { return ArcGeometry::of(m_values, m_labels.size(), size()); }

void PersonalArcChart::paintEvent(QPaintEvent *)
{
    const ArcGeometry g = geometryNow();
    if (g.points.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (g.joiningLine) {
        p.setPen(QPen(wp::surface(), 2.0));
        p.drawLine(g.points.first(), g.points.last());
    }
    QPainterPath line(g.points.first());
    for (qsizetype i = 1; i < g.points.size(); ++i)
        line.lineTo(g.points[i]);
    p.setPen(QPen(wp::teal(), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);
    p.setPen(Qt::NoPen);
    p.setBrush(wp::teal());
    for (const QPointF &pt : g.points)
        p.drawEllipse(pt, 5, 5);
    // Labels keep size 10 whatever the text scale.
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(wp::muted());
    // Centred on its point, but kept inside the chart so the first and last labels
    // are read whole.
    const QFontMetricsF fm(f);
    for (qsizetype i = 0; i < g.labelCount; ++i) {
        const double w = fm.horizontalAdvance(m_labels[i]);
        // Example: a 40-wide label on the point at x 300 in a 300-wide chart starts at 260 instead
        // of 280.
        const double left = std::clamp(g.points[i].x() - w / 2, 0.0, std::max(0.0, width() - w));
        p.drawText(QRectF(left, height() - 16, w + 1, 16), Qt::AlignLeft | Qt::AlignTop, m_labels[i]);
    }
}

} // namespace velto
