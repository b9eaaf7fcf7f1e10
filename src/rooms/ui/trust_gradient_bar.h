#pragma once
// How a room's members divide into the three identity tiers: a thin bar of
// segments in the ratio of their whole percentages, with a label for each tier
// that has members.
#include <QWidget>

namespace velto {

// A share (0.25 for a quarter) as a whole percentage, halves away from zero. The
// share came from a percentage divided by 100, so it is taken back to that
// percentage before rounding (28.5 % stays 29, not 28.499… rounded down).
int wholePercent(double share);
// A member count: in full below 10000, else in units of 10000 with one decimal
// (halves away from zero) and "만": 12345 is "1.2만".
QString formatCount(qint64 n);
// The bar's spoken label, always with the three numbers.
QString trustSpokenLabel(double gold, double persona, double incognito);

class TrustGradientBar : public QWidget {
    Q_OBJECT
public:
    TrustGradientBar(double gold, double persona, double incognito, QWidget *parent = nullptr);
    // The labels shown under the bar, in order ("검증 50%", ...).
    QStringList labels() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_percent[3];
    double m_share[3];
};

} // namespace velto
