/*
 * Animates three dots inside a bordered bubble for as long as a repeating timer runs. Each timer
 * tick only asks for a repaint. paintEvent then reads how far the elapsed clock is through a 1200
 * ms cycle, and dotLift turns that into each dot's raise, with a per-dot phase offset so the dots
 * rise in turn. syncTimer is the single place that starts or stops the timer. It is called when
 * the widget is shown or hidden and when the motion setting changes. While the timer is stopped,
 * every dot sits on the baseline.
 */
#include "conversation/ui/typing_indicator.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velto {

namespace {

// With these values, sizeHint is 114 × 41 pixels.
constexpr int kLeft = 16, kRight = 40, kDotsOuterV = 4, kDotsPadH = 16, kDotsPadV = 12;
constexpr int kDot = 6, kDotGap = 4, kLift = 3;
// The offsets are shares of a cycle: at 1200 ms, the second and third dots trail the first by
// about 156 ms and 312 ms.
constexpr double kPhases[3] = {0.0, 0.13, 0.26};

} // namespace

double TypingIndicator::dotLift(double cycle, double phase)
{
    // Wraps cycle plus phase into [0, 1). For example, cycle 0.9 with phase 0.13 gives 1.03, which
    // becomes 0.03.
    double p = cycle + phase;
    p -= std::floor(p);
    // Built once and shared by every call and every instance.
    static const QEasingCurve ease = [] {
        // The standard ease-in-out: a cubic from (0.42, 0) to (0.58, 1).
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    // The first 40% of the cycle eases up to kLift, the next 40% eases back down, and the last 20%
    // rests at 0. For example, p = 0.2 is halfway up the rise.
    if (p < 0.4)
        return kLift * ease.valueForProgress(p / 0.4);
    if (p < 0.8)
        return kLift * (1 - ease.valueForProgress((p - 0.4) / 0.4));
    return 0;
}

TypingIndicator::TypingIndicator(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("상대방이 입력 중..."));
    // At 33 ms per frame, the dots repaint about 30 times a second.
    m_timer.setInterval(kFrameMs);
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    // A change in reduced motion can start or stop the timer while the widget stays visible.
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, [this] {
        syncTimer();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TypingIndicator::sizeHint() const
{
    return QSize(kLeft + 2 * kDotsPadH + 3 * kDot + 2 * kDotGap + kRight,
                 2 * kDotsOuterV + 2 * kDotsPadV + kDot + kLift);
}

void TypingIndicator::syncTimer()
{
    // Hidden widgets run no timer. If animations are off, the dots stay flat.
    const bool run = isVisible() && !animationsDisabled();
    // The clock restarts only on a stopped-to-running change, so each show begins with the first
    // dot at rest.
    if (run && !m_timer.isActive()) {
        m_clock.start();
        m_timer.start();
    } else if (!run) {
        m_timer.stop();
    }
}

void TypingIndicator::showEvent(QShowEvent *) { syncTimer(); }

void TypingIndicator::hideEvent(QHideEvent *) { syncTimer(); }

void TypingIndicator::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = 2 * kDotsPadH + 3 * kDot + 2 * kDotGap;
    // The half-pixel inset puts the 1 px border on pixel centres so it draws crisp.
    const QRectF bubble(kLeft + 0.5, kDotsOuterV + 0.5, w - 1, height() - 2 * kDotsOuterV - 1);
    QPainterPath path;
    path.addRoundedRect(bubble, 18, 18);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.bubbleTheirs);
    p.drawPath(path);
    // Reads the cycle position from the clock, not from a frame count. A late timer tick therefore
    // never slows the motion.
    const double cycle = m_timer.isActive() ? double(m_clock.elapsed() % kCycleMs) / kCycleMs : 0.0;
    p.setPen(Qt::NoPen);
    p.setBrush(c.accent);
    // The baseline sits kLift below the padding, so a fully raised dot still stays inside the
    // bubble.
    const double baseY = bubble.top() + kDotsPadV + kLift;
    for (int i = 0; i < 3; ++i) {
        const double lift = m_timer.isActive() ? dotLift(cycle, kPhases[i]) : 0.0;
        p.drawEllipse(QRectF(kLeft + kDotsPadH + i * (kDot + kDotGap), baseY - lift, kDot, kDot));
    }
}

} // namespace velto
