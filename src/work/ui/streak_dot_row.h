#pragma once
// The weekly check-in row: up to seven week dots (filled teal for a week with a
// check-in), the streak length, and the grace line while the grace week is unspent.
// Assistive technology hears the streak, not the dots.
#include <QList>
#include <QRectF>
#include <QWidget>

namespace velto {

class StreakDotRow : public QWidget {
    Q_OBJECT
public:
    StreakDotRow(QList<bool> weeks, qint64 streakWeeks, bool graceUsed, QWidget *parent = nullptr);
    void setData(QList<bool> weeks, qint64 streakWeeks, bool graceUsed);

    // The dots drawn, at most the first seven weeks, each 8 across and 8 apart.
    static QList<QRectF> dotRects(qsizetype weeks);
    const QList<bool> &weeks() const { return m_weeks; }
    QString streakLine() const;
    // Empty once the grace week is spent.
    QString graceLine() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<bool> m_weeks;
    qint64 m_streak = 0;
    bool m_graceUsed = false;
};

} // namespace velto
