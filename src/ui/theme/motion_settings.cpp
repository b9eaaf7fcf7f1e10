/*
 * Keeps an animation-off flag on each settings object and one process-wide flag that the shared
 * animations read. putMotionInForce copies a settings object's value into the global flag and
 * keeps it following that object's changed() signal. Both setters emit only on a real change. The
 * notifier is a function-local static, created on first use.
 */
#include "ui/theme/motion_settings.h"

#include <QPointF>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace velto {

QEasingCurve decelerateCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The control points (0,1) and (1,1) make the curve rise steeply at first and then flatten
    // toward 1.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

MotionSettings::MotionSettings(bool disableAnimations, QObject *parent)
    : QObject(parent), m_disableAnimations(disableAnimations)
{}

void MotionSettings::setDisableAnimations(bool disabled)
{
    if (disabled == m_disableAnimations)
        return;
    m_disableAnimations = disabled;
    emit changed();
}

bool MotionSettings::readSystemSetting()
{
#ifdef Q_OS_WIN
    BOOL enabled = TRUE;
    // Windows reports whether client-area animation is on, so "disabled" is its negation. If the
    // call fails, the result falls through to false.
    if (SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return enabled == FALSE;
#endif
    return false;
}

namespace {
bool &disabledInForce()
{
    static bool disabled = false;
    return disabled;
}
} // namespace

bool animationsDisabled() { return disabledInForce(); }

void setAnimationsDisabled(bool disabled)
{
    if (disabledInForce() == disabled)
        return;
    disabledInForce() = disabled;
    emit motionInForceNotifier()->changed();
}

void putMotionInForce(MotionSettings &settings, QObject *owner)
{
    setAnimationsDisabled(settings.disableAnimations());
    // The owner is the connection's context, so following stops once either owner or settings is
    // destroyed.
    QObject::connect(&settings, &MotionSettings::changed, owner,
                     [s = &settings] { setAnimationsDisabled(s->disableAnimations()); });
}

MotionInForceNotifier *motionInForceNotifier()
{
    static MotionInForceNotifier notifier;
    return &notifier;
}

} // namespace velto
