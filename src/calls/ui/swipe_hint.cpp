#include "calls/ui/swipe_hint.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velto {

SwipeHint::SwipeHint(bool visible, std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent), m_clock(std::move(clock)), m_visible(visible), m_opacity(visible ? 1.0 : 0.0),
      m_ctrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SwipeHint"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text());
    m_ctrl->setDuration(kFadeMs);
    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toReal();
        update();
    });
    setFont(VeltoTextStyles::bodySm().font());
    if (m_visible)
        scheduleHide();
}

bool SwipeHint::isFading() const { return m_ctrl->state() == QAbstractAnimation::Running; }

void SwipeHint::setHintVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible) {
        runTo(1.0);
        scheduleHide();
    } else {
        m_hide.cancel();
        runTo(0.0);
    }
}

void SwipeHint::runTo(qreal target)
{
    m_ctrl->stop();
    if (animationsDisabled()) {
        m_opacity = target;
        update();
        return;
    }
    m_ctrl->setStartValue(m_opacity);
    m_ctrl->setEndValue(target);
    m_ctrl->start();
}

void SwipeHint::scheduleHide()
{
    m_hide.cancel();
    // The timer goes with the hint, so it fires only while the hint is there.
    m_hide = m_clock->singleShot(kHideAfterMs, this, [this] { runTo(0.0); });
}

QSize SwipeHint::sizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 32, fm.height() + 16};
}

void SwipeHint::paintEvent(QPaintEvent *)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(pill, QColor(0, 0, 0, 128));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace velto
