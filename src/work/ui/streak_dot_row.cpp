/*
 * Paints a row of week dots, the streak count below it, and a grace note below that while the
 * grace week is unspent. setData trims the weeks to seven, sets the spoken name from the streak
 * alone, and asks for new geometry and a repaint. paintEvent positions the dots with dotRects.
 * sizeHint adds up the same heights that paintEvent draws.
 */
#include "work/ui/streak_dot_row.h"

#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"
#include "work/ui/work_texts.h"

#include <QFontMetrics>
#include <QPainter>

namespace velto {

namespace {
constexpr int kMostWeeks = 7;
constexpr double kDot = 8;
} // namespace

StreakDotRow::StreakDotRow(QList<bool> weeks, qint64 streakWeeks, bool graceUsed, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setData(std::move(weeks), streakWeeks, graceUsed);
}

void StreakDotRow::setData(QList<bool> weeks, qint64 streakWeeks, bool graceUsed)
{
    m_weeks = std::move(weeks);
    // Weeks past the seventh are dropped, so paintEvent's m_weeks[i] stays within the rects
    // dotRects returns.
    if (m_weeks.size() > kMostWeeks)
        m_weeks.resize(kMostWeeks);
    m_streak = streakWeeks;
    m_graceUsed = graceUsed;
    setAccessibleName(wt::kStreakSpokenHead + QString::number(m_streak) + wt::kStreakSpokenTail);
    // Geometry may change because the grace line can appear or disappear.
    updateGeometry();
    update();
}

QList<QRectF> StreakDotRow::dotRects(qsizetype weeks)
{
    QList<QRectF> rects;
    for (qsizetype i = 0; i < std::min<qsizetype>(weeks, kMostWeeks); ++i)
        rects << QRectF(double(i) * (kDot + 8), 0, kDot, kDot);
    return rects;
}

QString StreakDotRow::streakLine() const { return QString::number(m_streak) + wt::kStreakLine; }

QString StreakDotRow::graceLine() const { return m_graceUsed ? QString() : wt::kStreakGrace; }

QSize StreakDotRow::sizeHint() const
{
    const QFontMetrics label(VeltoTextStyles::labelMd().font());
    const QFontMetrics note(VeltoTextStyles::bodyXs().font());
    // The dot height, an 8 gap and the streak line. An unspent grace week adds a 2 gap and the
    // note's line. The width of 200 is only a hint; the Expanding policy lets the row grow.
    int h = int(kDot) + 8 + label.height();
    if (!m_graceUsed)
        h += 2 + note.height();
    return {200, h};
}

void StreakDotRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<QRectF> dots = dotRects(m_weeks.size());
    for (qsizetype i = 0; i < dots.size(); ++i) {
        p.setPen(QPen(m_weeks[i] ? wp::teal() : wp::muted(), 1.5));
        p.setBrush(m_weeks[i] ? QBrush(wp::teal()) : Qt::NoBrush);
        // Inset by half the 1.5 pen width, so the stroke stays inside the 8 by 8 box.
        p.drawEllipse(dots[i].adjusted(0.75, 0.75, -0.75, -0.75));
    }
    const QFont labelFont = VeltoTextStyles::labelMd().font();
    const QFontMetrics label(labelFont);
    double y = kDot + 8;
    p.setFont(labelFont);
    p.setPen(wp::lightText());
    p.drawText(QRectF(0, y, width(), label.height()), Qt::AlignLeft | Qt::AlignTop, streakLine());
    // Matches sizeHint: once grace is spent, there is no third line.
    if (m_graceUsed)
        return;
    y += label.height() + 2;
    p.setFont(VeltoTextStyles::bodyXs().font());
    p.setPen(wp::tertiaryText());
    p.drawText(QRectF(0, y, width(), height() - y), Qt::AlignLeft | Qt::AlignTop, graceLine());
}

} // namespace velto
