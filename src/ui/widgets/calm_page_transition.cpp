/*
 * Wraps one child widget and plays a single entrance on it. A QVariantAnimation runs from 0 to 1
 * the first time the wrapper is shown. Each value goes through setProgress, which sets the child's
 * opacity effect and downward offset and then places the child. finish settles everything at full
 * opacity and removes the effect; it runs when the animation ends, or when the wrapper is hidden
 * while the animation runs. Size hints and height-for-width pass straight through to the child.
 */
#include "ui/widgets/calm_page_transition.h"

#include "ui/theme/motion_settings.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVariantAnimation>

namespace velto {

CalmPageTransition::CalmPageTransition(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    const bool reduced = animationsDisabled();
    m_duration = reduced ? kReducedDurationMs : kDurationMs;
    m_moves = !reduced;
    if (m_child) {
        m_child->setParent(this);
        // A scroll area asks the size policy whether the height follows the width.
        QSizePolicy policy = sizePolicy();
        policy.setHeightForWidth(m_child->hasHeightForWidth());
        setSizePolicy(policy);
        m_effect = new QGraphicsOpacityEffect(m_child);
        m_child->setGraphicsEffect(m_effect);
    }
    // This runs before m_anim exists, since setProgress uses only the effect and the geometry. The
    // child starts transparent and lowered, so the first frame shown is the entrance's start.
    setProgress(0);
    m_anim = new QVariantAnimation(this);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(m_duration);
    // The values arrive already eased by this curve, which is why setProgress calls its argument
    // curved.
    m_anim->setEasingCurve(decelerateCurve());
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setProgress(v.toDouble()); });
    connect(m_anim, &QVariantAnimation::finished, this, &CalmPageTransition::finish);
}

bool CalmPageTransition::isAnimating() const { return m_anim && m_anim->state() == QAbstractAnimation::Running; }

QSize CalmPageTransition::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }
QSize CalmPageTransition::minimumSizeHint() const { return m_child ? m_child->minimumSizeHint() : QSize(); }

bool CalmPageTransition::hasHeightForWidth() const { return m_child && m_child->hasHeightForWidth(); }

int CalmPageTransition::heightForWidth(int width) const { return m_child ? m_child->heightForWidth(width) : -1; }

void CalmPageTransition::setProgress(qreal curved)
{
    m_opacity = curved;
    // With movement on, curved 0.5 gives 24 × 0.5 = 12 px down, and 1 gives 0.
    m_offset = m_moves ? kRise * (1 - curved) : 0;
    if (m_effect)
        m_effect->setOpacity(m_opacity);
    placeChild();
}

void CalmPageTransition::finish()
{
    // Both the finished signal and the hide path lead here; after the first run the effect is
    // already gone.
    if (m_finished)
        return;
    m_finished = true;
    if (m_anim->state() == QAbstractAnimation::Running)
        m_anim->stop();
    setProgress(1);
    // Drawing through an effect costs an off-screen pass; drop it once settled.
    if (m_child)
        m_child->setGraphicsEffect(nullptr);
    m_effect = nullptr;
}

void CalmPageTransition::placeChild()
{
    if (m_child)
        m_child->setGeometry(0, qRound(m_offset), width(), height());
}

void CalmPageTransition::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_started) {
        m_started = true;
        m_anim->start();
    }
}

void CalmPageTransition::hideEvent(QHideEvent *e)
{
    if (isAnimating())
        finish();
    QWidget::hideEvent(e);
}

void CalmPageTransition::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeChild();
}

} // namespace velto
