/*
 * Shows a gold bar while focus mode is active. The bar grows between a collapsed and an expanded
 * height, and the expanded state adds a message and an off button. setExpanded starts one
 * QVariantAnimation whose values pass through apply, together with the direction it is running in.
 * When the animation finishes, or when animations are off, settle writes the exact end state.
 * Clicks and Enter, Return and Space call toggle.
 */
#include "messaging/ui/focus_window_stripe.h"

#include "messaging/ui/chat_list_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace velto {

namespace {
const VeltoEmotionTokens &tokens() { return veltoEmotion(); }
} // namespace

QEasingCurve FocusWindowStripe::expandCurve()
{
    // With control points (0,0) and (0,1), the curve climbs steeply at first and flattens near the
    // end, so most of the change happens early.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0, 1), QPointF(1, 1));
    return curve;
}

FocusWindowStripe::FocusWindowStripe(QWidget *parent)
    : QWidget(parent), m_barHeight(tokens().sizeXs), m_animation(new QVariantAnimation(this)),
      m_message(new QLabel(chat_list_text::focusMessage(), this)),
      m_off(new QPushButton(chat_list_text::focusOff(), this))
{
    markAccessibleButton(this, chat_list_text::focusActive());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_message, 1);
    layout->addWidget(m_off);
    setButtonVariant(m_off, "text");
    m_off->setMinimumSize(44, 44);
    m_off->setAccessibleName(chat_list_text::focusOff());
    m_message->setAccessibleName(chat_list_text::focusMessage());
    connect(m_off, &QPushButton::clicked, this, [this] { setExpanded(false); });
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { apply(v.toReal(), m_animation->direction() == QAbstractAnimation::Forward); });
    // Snaps to the exact end values whatever the last animated value was.
    connect(m_animation, &QVariantAnimation::finished, this, [this] { settle(); });
    onThemeChanged(this, [this] {
        styleLabel(m_message, VeltoTextStyles::labelSm(), tokens().goldText);
        update();
    });
    settle();
    // Starts collapsed and hidden until setActive(true).
    hide();
}

void FocusWindowStripe::setActive(bool active)
{
    m_active = active;
    // Only shows or hides the stripe. The expanded state is kept.
    setVisible(active);
}

void FocusWindowStripe::setExpanded(bool expanded)
{
    // Repeating the current state does nothing, so a running animation is not restarted.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_animation->stop();
    if (animationsDisabled()) {
        // With animations off, the end state is applied at once.
        settle();
        return;
    }
    if (expanded) {
        m_animation->setDirection(QAbstractAnimation::Forward);
        m_animation->setDuration(kForwardMs);
        m_animation->setEasingCurve(expandCurve());
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
    } else {
        // Back at once to the collapsed area; only the opacity fades, linearly.
        m_animation->setDirection(QAbstractAnimation::Backward);
        m_animation->setDuration(kReverseMs);
        m_animation->setEasingCurve(QEasingCurve::Linear);
    }
    // The message and the off button appear or disappear at the start of either animation, not at
    // its end.
    m_message->setVisible(expanded);
    m_off->setVisible(expanded);
    // Paints the starting value before the first frame, so nothing flashes at the old state.
    apply(expanded ? 0.0 : 1.0, expanded);
    m_animation->start();
}

// t runs 0..1; forward it grows the bar (eased) and the opacity (linear); backward
// only the opacity falls.
void FocusWindowStripe::apply(qreal t, bool forward)
{
    const VeltoEmotionTokens &e = tokens();
    if (forward) {
        m_barHeight = e.sizeXs + (e.sizeLg - e.sizeXs) * expandCurve().valueForProgress(t);
        m_opacity = 0.6 + 0.4 * t;
    } else {
        m_barHeight = e.sizeXs;
        m_opacity = 0.6 + 0.4 * t;
    }
    // The widget is never shorter than sizeMd even when the bar is thinner. The bar is painted
    // against the bottom edge.
    setFixedHeight(int(std::max(e.sizeMd, m_barHeight)));
    update();
}

void FocusWindowStripe::settle()
{
    const VeltoEmotionTokens &e = tokens();
    m_barHeight = m_expanded ? e.sizeLg : e.sizeXs;
    m_opacity = m_expanded ? 1.0 : 0.6;
    m_message->setVisible(m_expanded);
    m_off->setVisible(m_expanded);
    // When collapsed, the widget stays sizeMd tall while only the thinner sizeXs bar is painted.
    setFixedHeight(int(m_expanded ? e.sizeLg : e.sizeMd));
    update();
}

void FocusWindowStripe::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor accent = tokens().goldAccent;
    p.setOpacity(m_opacity);
    p.fillRect(QRectF(0, height() - m_barHeight, width(), m_barHeight), accent);
    if (hasFocus()) {
        // The focus ring is drawn at full opacity regardless of the bar's fade.
        p.setOpacity(1);
        p.setPen(QPen(veltoColors().accent, 2));
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void FocusWindowStripe::mouseReleaseEvent(QMouseEvent *e)
{
    // The release must fall inside the stripe, so dragging off it before releasing does not
    // toggle.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        toggle();
}

void FocusWindowStripe::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
