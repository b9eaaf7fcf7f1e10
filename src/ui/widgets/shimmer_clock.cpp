/*
 * Drives a looping 0..1 value for one placeholder widget, which is also the clock's QObject
 * parent. A QVariantAnimation owned by the clock writes value() and repaints the host on each
 * step. sync() starts or stops that animation, and it runs at construction, on the host's Show and
 * Hide events caught by the event filter, and, for clocks that respect motion, on the motion
 * notifier's changed signal.
 */
#include "ui/widgets/shimmer_clock.h"

#include "ui/theme/motion_settings.h"

#include <QEvent>
#include <QVariantAnimation>
#include <QWidget>

namespace velto {

ShimmerClock::ShimmerClock(QWidget *host, int periodMs, bool respectsMotionSetting)
    : QObject(host), m_host(host), m_anim(new QVariantAnimation(this)), m_respectsMotion(respectsMotionSetting)
{
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(periodMs);
    // A loop count of -1 repeats the 0→1 sweep until sync() stops it.
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_value = v.toDouble();
        m_host->update();
    });
    if (m_respectsMotion)
        connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &ShimmerClock::sync);
    host->installEventFilter(this);
    sync();
}

bool ShimmerClock::isRunning() const { return m_anim->state() == QAbstractAnimation::Running; }
int ShimmerClock::periodMs() const { return m_anim->duration(); }
bool ShimmerClock::isStill() const { return m_respectsMotion && animationsDisabled(); }

bool ShimmerClock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        sync();
    return QObject::eventFilter(watched, event);
}

void ShimmerClock::sync()
{
    const bool shouldRun = m_host->isVisible() && !isStill();
    if (shouldRun && !isRunning()) {
        m_anim->start();
    } else if (!shouldRun && isRunning()) {
        m_anim->stop();
        // Resetting to 0 makes a stopped or still host paint the start of the sweep, not the point
        // where the animation stopped.
        m_value = 0;
    }
    m_host->update();
}

} // namespace velto
