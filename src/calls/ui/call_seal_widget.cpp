/*
 * Draws the caller seal badge and drives its motion from one looping QVariantAnimation that runs
 * from 0 to 1. Green reads that value back as a breathing scale over a 4000 ms loop, amber reads
 * it as a rotation over an 8000 ms loop, and red never starts the animation. Every state change,
 * and every change to the motion setting, goes through restartAnimation, which carries the loop's
 * phase across. Each animation value change schedules a repaint, and paintEvent asks scale() and
 * rotationRadians() for the current frame.
 */
#include "calls/ui/call_seal_widget.h"

#include "calls/ui/call_icons.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QPainter>
#include <cmath>

namespace velto {

namespace {

// Green's full breath is twice this value: 2000 ms out and 2000 ms back, in one 4000 ms loop.
constexpr int kBreathHalfMs = 2000; // 1.0 to 1.02, and back
constexpr int kTurnMs = 8000;       // one clockwise turn

// Colours come from the emotion tokens, and any value outside the three cases falls back to red.
QColor sealColour(CallSealState s)
{
    const VeltoEmotionTokens &e = veltoEmotion();
    switch (s) {
    case CallSealState::green:
        return e.sealGreen;
    case CallSealState::amber:
        return e.sealAmber;
    case CallSealState::red:
        return e.sealRed;
    }
    return e.sealRed;
}

} // namespace

CallSealWidget::CallSealWidget(CallSealState state, double size, QWidget *parent)
    : QWidget(parent), m_state(state), m_size(size)
{
    setObjectName(QStringLiteral("CallSealWidget"));
    // The size is rounded up so a fractional seal, e.g. 63.5, still fits in a 64 px square.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(label(state));
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    // A loop count of -1 repeats forever, so the animation only stops through restartAnimation.
    m_animation.setLoopCount(-1);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // The motion setting is re-evaluated whenever it changes, so a moving badge freezes or starts
    // live.
    connect(motionInForceNotifier(), &MotionInForceNotifier::changed, this, &CallSealWidget::restartAnimation);
    onThemeChanged(this, [this] { update(); });
    restartAnimation();
}

QSize CallSealWidget::sizeHint() const { return {int(std::ceil(m_size)), int(std::ceil(m_size))}; }

QString CallSealWidget::label(CallSealState state)
{
    switch (state) {
    case CallSealState::green:
        return QStringLiteral("발신자 확인됨 — 이 기기에서 발신");
    case CallSealState::amber:
        return QStringLiteral("주의 — 직접 확인 권장");
    case CallSealState::red:
        return QStringLiteral("발신자 확인 불가 — 통화 종료 권장");
    }
    return {};
}

// Amber returns an empty string, which paintEvent treats as having no caption line.
QString CallSealWidget::caption(CallSealState state)
{
    switch (state) {
    case CallSealState::green:
        return QStringLiteral("검증됨");
    case CallSealState::red:
        return QStringLiteral("발신자 확인 불가");
    case CallSealState::amber:
        break;
    }
    return {};
}

void CallSealWidget::setState(CallSealState state)
{
    // An unchanged state returns early so the running loop is not restarted.
    if (state == m_state)
        return;
    m_state = state;
    setAccessibleName(label(state));
    restartAnimation();
    update();
}

void CallSealWidget::restartAnimation()
{
    // The new state's animation starts from where the controller stands.
    const int at = m_animation.currentTime();
    m_animation.stop();
    // Red and the no-motion case leave the animation stopped, so isAnimating() is false and the
    // scale and turn fall back to 1 and 0.
    if (animationsDisabled() || m_state == CallSealState::red)
        return;
    const int duration = m_state == CallSealState::green ? 2 * kBreathHalfMs : kTurnMs;
    m_animation.setDuration(duration);
    m_animation.start();
    // The phase is applied after start so the new loop begins mid-cycle rather than at zero.
    m_animation.setCurrentTime(at % duration);
}

double CallSealWidget::scale() const
{
    if (m_state != CallSealState::green || !isAnimating())
        return 1.0;
    // Folds the 0..1 loop into a triangle wave, then smooths it with a cosine. At t = 0.25, half =
    // 0.5 and eased = 0.5, giving a scale of 1.01; at t = 0.5 the scale peaks at 1.02.
    const double t = m_animation.currentValue().toDouble();
    const double half = t < 0.5 ? t * 2 : 2 - t * 2;
    const double eased = 0.5 - 0.5 * std::cos(half * M_PI);
    return 1.0 + 0.02 * eased;
}

double CallSealWidget::rotationRadians() const
{
    if (m_state != CallSealState::amber || !isAnimating())
        return 0.0;
    // One loop maps to one full turn, e.g. a value of 0.25 is a quarter turn.
    return m_animation.currentValue().toDouble() * 2 * 3.14159;
}

void CallSealWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    p.translate(centre);
    // Radians are turned back into degrees for QPainter, and the scale is applied about the same
    // centre after the rotation.
    p.rotate(rotationRadians() * 180.0 / M_PI);
    p.scale(scale(), scale());
    const double r = m_size / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(sealColour(m_state));
    p.drawEllipse(QPointF(0, 0), r, r);

    const double star = m_size * 0.44; // 28.16 px at 64
    const QString text = caption(m_state);
    QFont font = VeltoTextStyles::labelSm().font();
    font.setWeight(QFont::DemiBold);
    // The caption is 14% of the diameter for green and 12% otherwise, never below 1 px: at 64 px
    // that gives 9 px and 8 px.
    font.setPixelSize(std::max(1, int(std::lround(m_size * (m_state == CallSealState::green ? 0.14 : 0.12)))));
    const QFontMetricsF fm(font);
    // The star, a 2 px gap and one text line are centred vertically as a block; with no caption,
    // the star alone is centred.
    const double textHeight = text.isEmpty() ? 0 : 2 + fm.height();
    const double top = -(star + textHeight) / 2;
    paintSealStar(p, QRectF(-star / 2, top, star, star),
                  m_state == CallSealState::green   ? SealStar::filled
                  : m_state == CallSealState::amber ? SealStar::half
                                                    : SealStar::outlined,
                  Qt::white);
    if (!text.isEmpty()) {
        p.setFont(font);
        p.setPen(Qt::white);
        // The caption box spans the whole seal width and starts 2 px under the star.
        p.drawText(QRectF(-r, top + star + 2, m_size, fm.height()), Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

} // namespace velto
