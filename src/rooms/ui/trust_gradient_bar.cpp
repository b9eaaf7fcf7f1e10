/*
 * Turns three tier shares into whole percentages once, when the widget is built, and uses those
 * numbers in three places: the spoken label, the text labels and the painted bar. The bar and the
 * labels show only tiers whose raw share is above zero. `paintEvent` draws a rounded 6-pixel track
 * and fills it with one segment per shown tier, each as wide as its percentage's part of the shown
 * tiers' total. It then writes the `labels()` text under the track in the same tier order and
 * colours.
 */
#include "rooms/ui/trust_gradient_bar.h"

#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velto {

namespace {
// Index order is tier order (gold, persona, incognito); each name ends with a space so the number
// follows it directly.
const char *const kNames[3] = {"검증 ", "별명 ", "익명 "};

QColor segmentColor(int i)
{
    if (i == 0)
        return veltoColors().accent;
    if (i == 1)
        return veltoColors().gold;
    return veltoColors().textTertiary;
}
} // namespace

int wholePercent(double share)
{
    // Back to the percentage the service sent (to nine places), then halves away from zero.
    const double percent = std::round(share * 100.0 * 1e9) / 1e9;
    return int(std::round(percent));
}

QString formatCount(qint64 n)
{
    if (n < 10000)
        return QString::number(n);
    // Whole thousands, truncated, then rounded up on a remainder of 500 or more: 12345 gives 12
    // ("1.2만"), 19950 gives 19+1 = 20 ("2.0만").
    qint64 tenths = n / 1000;
    if (n % 1000 >= 500)
        ++tenths;
    // The decimal digit is always written, even when it is 0.
    return QStringLiteral("%1.%2만").arg(tenths / 10).arg(tenths % 10);
}

QString trustSpokenLabel(double gold, double persona, double incognito)
{
    return QStringLiteral("신뢰도: 검증 %1퍼센트, 별명 %2퍼센트, 익명 %3퍼센트")
        .arg(wholePercent(gold))
        .arg(wholePercent(persona))
        .arg(wholePercent(incognito));
}

TrustGradientBar::TrustGradientBar(double gold, double persona, double incognito, QWidget *parent)
    : QWidget(parent), m_percent{wholePercent(gold), wholePercent(persona), wholePercent(incognito)}, m_share{gold,
                                                                                                              persona,
                                                                                                              incognito}
{
    // Unlike `labels()`, this lists every tier, zeros included.
    setAccessibleName(trustSpokenLabel(gold, persona, incognito));
    // Width follows the layout; height stays at `sizeHint()`.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QStringList TrustGradientBar::labels() const
{
    QStringList out;
    for (int i = 0; i < 3; ++i)
        if (m_share[i] > 0)
            out << QString::fromUtf8(kNames[i]) + QString::number(m_percent[i]) + QLatin1Char('%');
    return out;
}

// 6 for the bar, a 4-pixel gap, then one line of text; `paintEvent` puts the baseline at 10 +
// ascent to match.
QSize TrustGradientBar::sizeHint() const { return {200, 6 + 4 + fontMetrics().height()}; }

void TrustGradientBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), 6);
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    p.fillPath(clip, veltoColors().surfaceMuted);
    // Clipping to the rounded path gives the square segment rectangles rounded ends.
    p.setClipPath(clip);
    // Summing only the shown tiers lets the segments fill the full width even when rounding leaves
    // 99 or 101: 33/33/33 gives total 99 and three equal thirds.
    int total = 0;
    for (int i = 0; i < 3; ++i)
        if (m_share[i] > 0)
            total += m_percent[i];
    double x = 0;
    // The `total > 0` guard avoids dividing by zero when every shown tier rounds to 0%; only the
    // muted track is drawn then.
    for (int i = 0; i < 3 && total > 0; ++i) {
        if (m_share[i] <= 0)
            continue;
        const double w = bar.width() * m_percent[i] / total;
        p.fillRect(QRectF(x, 0, w, bar.height()), segmentColor(i));
        x += w;
    }
    p.setClipping(false);
    int lx = 0;
    const QStringList shown = labels();
    // `li` walks `labels()`, which skips the same tiers as this loop, so `shown[li]` belongs to
    // tier `i`.
    int li = 0;
    for (int i = 0; i < 3; ++i) {
        if (m_share[i] <= 0)
            continue;
        p.setPen(segmentColor(i));
        const QString &text = shown[li++];
        p.drawText(QPoint(lx, 10 + fontMetrics().ascent()), text);
        // Labels run left to right with an 8-pixel gap and are neither wrapped nor elided.
        lx += fontMetrics().horizontalAdvance(text) + 8;
    }
}

} // namespace velto
