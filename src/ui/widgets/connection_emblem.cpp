/*
 * Draws a connection's status as two half-circles, with fill, outline, letter, cross and glow
 * chosen by state, and plays a one-time entrance on first show. A QVariantAnimation drives
 * m_progress from 0 to 1. Each value is eased into m_opacity and triggers a repaint, and
 * paintEvent passes the current separation() to the static paint. paint reads the static colour
 * and feature helpers, which take their colours as arguments, so they can draw without a widget.
 * finishEntrance pins progress and opacity at 1 when the animation ends, and hiding mid-way jumps
 * the animation to its end.
 */
#include "ui/widgets/connection_emblem.h"

#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

// Elastic easing with full amplitude and a 0.4 period overshoots past 1 and swings back before
// settling. That swing is the bounce the halves close with.
QEasingCurve elasticOut()
{
    QEasingCurve curve(QEasingCurve::OutElastic);
    curve.setAmplitude(1.0);
    curve.setPeriod(0.4);
    return curve;
}

} // namespace

ConnectionEmblem::ConnectionEmblem(ConnectionEmblemState state, qreal size, bool animate, QWidget *parent)
    : QWidget(parent), m_state(state), m_size(size), m_anim(new QVariantAnimation(this))
{
    const bool reduced = animationsDisabled();
    m_duration = reduced ? kReducedDurationMs : kDurationMs;
    // Only a forming emblem asked to animate, with animations enabled, separates its halves. Every
    // other emblem only fades in over m_duration.
    m_separates = state == ConnectionEmblemState::Forming && animate && !reduced;
    // A fractional size rounds up to whole pixels, at least 1: a size of 17.2 gives an 18 × 18
    // widget.
    const int side = std::max(1, int(std::ceil(size)));
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    markAccessibleButton(this, spokenLabel(state));
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(m_duration);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        // Opacity eases the raw progress along the decelerating curve, while separation() reads
        // the same progress along the elastic curve.
        m_opacity = decelerateCurve().valueForProgress(m_progress);
        update();
    });
    connect(m_anim, &QVariantAnimation::finished, this, &ConnectionEmblem::finishEntrance);
    // Colours are read at paint time, so a theme change only needs a repaint.
    onThemeChanged(this, [this] { update(); });
}

QSize ConnectionEmblem::sizeHint() const { return size(); }

void ConnectionEmblem::setState(ConnectionEmblemState state)
{
    // Setting the same state again changes nothing and does not repaint.
    if (state == m_state)
        return;
    m_state = state;
    setAccessibleName(spokenLabel(state));
    update();
}

bool ConnectionEmblem::isAnimating() const { return m_anim->state() == QAbstractAnimation::Running; }

qreal ConnectionEmblem::separation() const
{
    // Outside the entrance, or for an emblem that never separates, the halves are joined.
    if (!m_separates || !isAnimating())
        return 0;
    // The separation runs from 0.8 × size to 0 along the elastic curve, read relative
    // to its start and clamped, so an overshoot never crosses the halves.
    const qreal start = 0.8 * m_size;
    const qreal value = start * (1 - elasticOut().valueForProgress(m_progress));
    // With size 40, start is 32. An elastic value of 0.75 gives 32 × 0.25 = 8, and 8 / 32 = 0.25.
    // A swing to 1.1 gives −3.2, which clamps to 0.
    return std::clamp(value / start, 0.0, 1.0);
}

void ConnectionEmblem::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_started) {
        m_started = true;
        m_anim->start();
    }
}

void ConnectionEmblem::hideEvent(QHideEvent *e)
{
    // Hidden mid-entrance: settle at once rather than keep a timer for nothing.
    if (isAnimating())
        m_anim->setCurrentTime(m_duration);
    QWidget::hideEvent(e);
}

void ConnectionEmblem::finishEntrance()
{
    m_progress = 1;
    m_opacity = 1;
    update();
}

QString ConnectionEmblem::spokenLabel(ConnectionEmblemState state)
{
    // The label is also the widget's accessible name. The final empty return is reached only by a
    // value outside these cases.
    switch (state) {
    case ConnectionEmblemState::Forming:
        return QStringLiteral("연결하는 중");
    case ConnectionEmblemState::Verified:
        return QStringLiteral("안전하게 연결됨");
    case ConnectionEmblemState::Warning:
        return QStringLiteral("직접 확인 권장 · 탭하면 안내");
    case ConnectionEmblemState::Broken:
        return QStringLiteral("연결 상태가 변경됨 · 탭하면 안내");
    case ConnectionEmblemState::Neutral:
        return QStringLiteral("아직 연결 중 · 탭하면 연결 정보");
    }
    return {};
}

QColor ConnectionEmblem::fillColor(ConnectionEmblemState state, const VeltoColors &c, const VeltoEmotionTokens &e)
{
    QColor fill;
    switch (state) {
    case ConnectionEmblemState::Forming:
    case ConnectionEmblemState::Neutral:
        fill = c.surfaceMuted;
        break;
    case ConnectionEmblemState::Verified:
        fill = c.accentSubtle;
        break;
    case ConnectionEmblemState::Warning:
        fill = e.goldSurface;
        break;
    case ConnectionEmblemState::Broken:
        fill = c.dangerSubtle;
        break;
    }
    // A forming emblem's fill is half transparent (alpha 128 of 255); every other state is opaque.
    fill.setAlpha(state == ConnectionEmblemState::Forming ? 128 : 255);
    return fill;
}

QColor ConnectionEmblem::outlineColor(ConnectionEmblemState state, const VeltoColors &c, const VeltoEmotionTokens &e)
{
    switch (state) {
    case ConnectionEmblemState::Verified:
        return c.gold;
    case ConnectionEmblemState::Warning:
        return e.trustCaution;
    case ConnectionEmblemState::Broken:
        return e.trustAlert;
    case ConnectionEmblemState::Forming:
    case ConnectionEmblemState::Neutral:
        break;
    }
    // Forming, neutral and any other value share the muted outline.
    return e.trustMuted;
}

bool ConnectionEmblem::showsLetter(ConnectionEmblemState s)
{
    return s == ConnectionEmblemState::Verified || s == ConnectionEmblemState::Neutral;
}

bool ConnectionEmblem::showsCross(ConnectionEmblemState s) { return s == ConnectionEmblemState::Broken; }

bool ConnectionEmblem::showsGlow(ConnectionEmblemState s, qreal separation)
{
    // Separation is 0 both once joined and for an emblem that never separates, so a verified glow
    // waits for the halves to close.
    return s == ConnectionEmblemState::Verified && separation == 0;
}

void ConnectionEmblem::paint(QPainter &p, qreal s, ConnectionEmblemState state, qreal e, const VeltoColors &colors,
                             const VeltoEmotionTokens &emotion)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = s / 2;
    const QPointF centre(r, r);
    const QColor outline = outlineColor(state, colors, emotion);
    const QColor fill = fillColor(state, colors, emotion);
    // Two pixels inside the edge leaves room for the 2-pixel outline pen, centred on this radius.
    const qreal radius = r - 2;
    // Each half moves out by 0.6 × radius × separation: size 40 at separation 0.5 gives 0.6 × 20 ×
    // 0.5 = 6 px.
    const qreal shift = 0.6 * r * e;

    // Qt measures angles counter-clockwise in degrees; each half is a 180° arc closed by its chord.
    const auto half = [&](qreal dx, qreal startDeg, const QRectF &clip) {
        const QRectF circle(centre.x() + dx - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        arc.arcMoveTo(circle, startDeg);
        arc.arcTo(circle, startDeg, 180);
        QPainterPath closed = arc;
        closed.closeSubpath();
        p.save();
        // The clip keeps each half on its own side of the vertical centre line.
        p.setClipRect(clip);
        p.fillPath(closed, fill);
        p.strokePath(arc, QPen(outline, 2)); // the curve only, not the chord
        p.restore();
    };
    half(-shift, 90, QRectF(0, 0, r, s));     // top → left → bottom
    half(shift, -90, QRectF(r, 0, s - r, s)); // bottom → right → top

    if (showsGlow(state, e)) {
        // A soft ring around the emblem: the glow colour peaking on the ring and
        // falling off over the blur's reach.
        const qreal sigma = emotion.sealGlowBlur / 3;
        const qreal ring = r - 1;
        const qreal outer = ring + 3 + 2 * sigma;
        QRadialGradient glow(centre, outer);
        QColor clear = emotion.sealGlow;
        clear.setAlpha(0);
        // Example: size 40 and a blur of 6 give sigma 2, ring 19, outer 26 and inner 12. The
        // colour rises from clear at 12/26 of the radius, peaks at 19/26 and fades to clear at the
        // edge. The clamp at 0 matters for small emblems.
        const qreal inner = std::max<qreal>(0, ring - 3 - 2 * sigma);
        glow.setColorAt(inner / outer, clear);
        glow.setColorAt(ring / outer, emotion.sealGlow);
        glow.setColorAt(1.0, clear);
        // The glow stays within the emblem's round area rather than showing the
        // widget's square corners.
        p.save();
        QPainterPath round;
        round.addEllipse(centre, r, r);
        p.setClipPath(round);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, outer, outer);
        p.restore();
    }
    if (showsLetter(state)) {
        QFont font(VeltoTextStyles::family());
        // The letter's pixel height is 0.7 of the radius, at least 1: a radius of 20 gives 14 px.
        font.setPixelSize(std::max(1, int(std::lround(0.7 * r))));
        font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(outline);
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("V"));
    }
    if (showsCross(state)) {
        QPen pen(emotion.trustAlert, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Each arm of the cross reaches 0.3 × radius from the centre on both axes.
        const qreal d = 0.3 * r;
        p.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
        p.drawLine(centre + QPointF(d, -d), centre + QPointF(-d, d));
    }
    p.restore();
}

void ConnectionEmblem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The entrance opacity applies to everything paint draws.
    p.setOpacity(m_opacity);
    paint(p, m_size, m_state, separation(), veltoColors(), veltoEmotion());
}

} // namespace velto
