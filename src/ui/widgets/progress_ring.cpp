/*
 * A fixed-size ring is drawn as a 270-degree arc whose angle follows a looping animation from 0 to
 * 1. Each animation value stores the phase and repaints. Showing and hiding start and stop the
 * loop, so the ring turns only while shown.
 */
#include "ui/widgets/progress_ring.h"

#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QPainter>
#include <QVariantAnimation>

namespace velto {

ProgressRing::ProgressRing(int diameter, qreal strokeWidth, QWidget *parent)
    : QWidget(parent), m_stroke(strokeWidth), m_anim(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("불러오는 중"));
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(1400);
    // -1 loops without end; each 1400 ms loop is one full turn.
    m_anim->setLoopCount(-1);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
    onThemeChanged(this, [this] { update(); });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool ProgressRing::isAnimating() const { return m_anim->state() == QAbstractAnimation::Running; }

void ProgressRing::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    m_anim->start();
}

void ProgressRing::hideEvent(QHideEvent *e)
{
    m_anim->stop();
    QWidget::hideEvent(e);
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color.isValid() ? m_color : veltoColors().accent, m_stroke);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Half the stroke in from each edge keeps the pen inside the widget: a diameter of 20 with a
    // stroke of 2 gives an 18 by 18 arc rectangle at (1,1).
    const qreal inset = m_stroke / 2;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // A 270-degree arc turning once per period (angles in 1/16 degree, counter-clockwise).
    const int start = static_cast<int>(-m_phase * 360 * 16);
    p.drawArc(r, start, 270 * 16);
}

} // namespace velto
