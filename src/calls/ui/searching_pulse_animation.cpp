#include "calls/ui/searching_pulse_animation.h"

#include "ui/theme/motion_settings.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace velto {

namespace {
const QColor kPulseColour(0x4E, 0x58, 0x70);
}

SearchingPulseAnimation::SearchingPulseAnimation(QWidget *parent) : QWidget(parent), m_ctrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SearchingPulseAnimation"));
    setFixedSize(kSide, kSide);
    setAccessibleName(QString()); // drawn, not read
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ctrl->setStartValue(0.0);
    m_ctrl->setEndValue(1.0);
    m_ctrl->setDuration(kPeriodMs);
    m_ctrl->setLoopCount(-1);
    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toReal();
        update();
    });
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, [this] { follow(); });
    follow();
}

bool SearchingPulseAnimation::isAnimating() const { return m_ctrl->state() == QAbstractAnimation::Running; }

void SearchingPulseAnimation::follow()
{
    if (animationsDisabled())
        m_ctrl->stop();
    else if (!isAnimating())
        m_ctrl->start();
    update();
}

QList<SearchingPulseAnimation::Ring> SearchingPulseAnimation::ringsAt(qreal t)
{
    const QEasingCurve ease(QEasingCurve::OutCubic);
    QList<Ring> rings;
    for (int i = 0; i < 3; ++i) {
        const qreal p = ease.valueForProgress(std::fmod(std::fmod(t - i / 3.0, 1.0) + 1.0, 1.0));
        rings << Ring{40 + 80 * p, (1 - p) * 0.1};
    }
    return rings;
}

QList<SearchingPulseAnimation::Ring> SearchingPulseAnimation::stillRings()
{
    return {{40, 13 / 255.0}, {70, 13 / 255.0}, {100, 13 / 255.0}};
}

void SearchingPulseAnimation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QList<Ring> rings = animationsDisabled() ? stillRings() : ringsAt(m_t);
    for (const Ring &r : rings) {
        QColor c = kPulseColour;
        c.setAlphaF(float(r.opacity));
        p.setPen(QPen(c, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r.radius, r.radius);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kPulseColour);
    p.drawEllipse(centre, 4.0, 4.0);
}

} // namespace velto
