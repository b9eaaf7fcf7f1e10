/*
 * Runs a modal overlay while a pact acceptance runs elsewhere: two half rings slide together over
 * kInterlockMs, and the dialog settles only once they have met and the watched PactAcceptance has
 * left Running. A failure closes it as Rejected. A success lights the centre dot, fades in the
 * text and enables the confirm button. The animation's end and the acceptance's ended signal both
 * lead into acceptanceEnded, which waits for both conditions and uses m_done so it acts once. With
 * reduced motion the rings start closed and the end shows at once. showPactAcceptCeremony wraps
 * the dialog in a coroutine that answers whether it closed as Accepted.
 */
#include "care/ui/pact_accept_ceremony.h"

#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "foundation/signal_wait.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace velto {

namespace ct = care_text;

namespace {

// Side of the InterlockView square; interlockGeometry leaves 12 of margin, so each half ring has
// radius 120/2 - 12 = 48.
constexpr qreal kDrawingSide = 120;
// Radius the centre dot settles at once its progress reaches 1.
constexpr qreal kDotFinalRadius = 7;
constexpr qreal kGlowSigma = 6;

// The interlock's own drawing area: repaints from the ceremony's progress.
class InterlockView : public QWidget {
public:
    // Keeps no progress of its own: every paint reads interlock() and dot() from the ceremony, so
    // the ceremony only has to call update() after changing them.
    explicit InterlockView(const PactAcceptCeremony *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
    {
        setFixedSize(int(kDrawingSide), int(kDrawingSide));
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintInterlock(p, width(), m_owner->interlock(), m_owner->dot(), veltoColors().accent, veltoColors().gold,
                       veltoEmotion().sealGlow);
    }

private:
    const PactAcceptCeremony *m_owner;
};

} // namespace

// The two centres start apart by 0.9 of the radius each way and meet as `interlock` reaches 1.
// With side 120: centre 60, radius 48, and at interlock 0 the shift is 43.2, giving centres at x
// 16.8 and 103.2. At 1 both sit at 60, so the two halves make one ring. `interlock` is not clamped
// here.
InterlockGeometry interlockGeometry(qreal side, qreal interlock)
{
    const QPointF c(side / 2, side / 2);
    const qreal radius = side / 2 - 12;
    const qreal shift = (1 - interlock) * radius * 0.9;
    return {c - QPointF(shift, 0), c + QPointF(shift, 0), radius};
}

qreal interlockDotRadius(qreal dot)
{
    if (dot <= 0)
        return 0;
    // OutBack overshoots, so the radius passes 7 partway through and comes back to exactly 7 at
    // dot 1. Progress above 1 is clamped, so it never grows past the final curve value.
    return kDotFinalRadius * QEasingCurve(QEasingCurve::OutBack).valueForProgress(std::clamp<qreal>(dot, 0, 1));
}

void paintInterlock(QPainter &p, qreal side, qreal interlock, qreal dot, const QColor &ring, const QColor &dotColor,
                    const QColor &glow)
{
    // save/restore hands the caller's painter back unchanged, because the pen, brush and hints are
    // set here.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const InterlockGeometry g = interlockGeometry(side, interlock);
    QPen pen(ring, 3);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto box = [&](QPointF centre) {
        return QRectF(centre.x() - g.radius, centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    };
    // Qt counts angles counter-clockwise from three o'clock in sixteenths of a degree:
    // the left half runs from the bottom through the left to the top, the right half
    // from the top through the right to the bottom.
    p.drawArc(box(g.leftCentre), -90 * 16, -180 * 16);
    p.drawArc(box(g.rightCentre), 90 * 16, -180 * 16);
    // The dot and its glow are drawn only once dot progress is positive. The glow reaches 2.2
    // times the dot radius, for example 15.4 around a settled dot of 7.
    if (dot > 0) {
        const qreal r = interlockDotRadius(dot);
        const QPointF c(side / 2, side / 2);
        paintCareGlow(p, c, 2.2 * r, kGlowSigma, glow);
        p.setPen(Qt::NoPen);
        p.setBrush(dotColor);
        p.drawEllipse(c, r, r);
    }
    p.restore();
}

void PactAcceptance::finish(bool succeeded)
{
    // The state changes before ended is emitted, so a slot reading state() during the signal
    // already sees the outcome.
    if (m_state != State::Running)
        return;
    m_state = succeeded ? State::Succeeded : State::Failed;
    emit ended();
}

// The dialog is parented to the anchor's window, or is top-level when there is no anchor.
// m_reduced is read once here and holds for the dialog's whole life.
PactAcceptCeremony::PactAcceptCeremony(QWidget *anchor, PactAcceptance *acceptance, QString partnerLabel)
    : QDialog(anchor ? anchor->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint), m_acceptance(acceptance),
      m_label(std::move(partnerLabel)), m_reduced(animationsDisabled()), m_card(new QWidget(this)),
      m_drawing(new InterlockView(this, m_card)), m_textBlock(new QWidget(m_card)),
      m_textEffect(new QGraphicsOpacityEffect(m_textBlock)),
      m_title(themedLabel(ct::joined(m_label), m_textBlock, VeltoTextStyles::displayMd(), &VeltoColors::textPrimary,
                          Qt::AlignHCenter)),
      m_confirm(new QPushButton(ct::kConfirm, m_textBlock))
{
    // The dialog deletes itself when it closes, so a raw pointer to it must not be used after
    // finished.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);
    setAccessibleName(ct::kCeremonyRunning);
    setAccessibleDescription(ct::kCeremonyBarrier);
    // The overlay covers the whole parent window. The event filter installed below keeps it
    // matched afterwards.
    if (QWidget *window = parentWidget())
        setGeometry(window->geometry());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_card->setObjectName(QStringLiteral("pactCeremonyCard"));
    m_card->setMaximumWidth(360);
    m_card->setMinimumWidth(280);
    m_card->setAttribute(Qt::WA_StyledBackground);
    onThemeChanged(m_card, [card = m_card] {
        card->setStyleSheet(QStringLiteral("#pactCeremonyCard { background: %1; border: 1px solid %2; "
                                           "border-radius: 14px; }")
                                .arg(cssColor(veltoColors().surface), cssColor(veltoColors().border)));
    });
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(m_drawing, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(m_textBlock);
    auto *text = new QVBoxLayout(m_textBlock);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(8);
    text->addWidget(m_title);
    text->addWidget(themedLabel(ct::kJoinedNote, m_textBlock, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary,
                                Qt::AlignHCenter));
    text->addSpacing(16);
    setButtonVariant(m_confirm, "filled");
    m_confirm->setMinimumHeight(48);
    // Stays disabled until acceptanceEnded sees a success, so "확인" cannot be pressed on a failed
    // or still-running acceptance.
    m_confirm->setEnabled(false);
    m_confirm->setAccessibleName(ct::kConfirm);
    connect(m_confirm, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    text->addWidget(m_confirm);
    // The text block starts invisible and is faded in, or shown at once, only after success.
    m_textEffect->setOpacity(0);
    m_textBlock->setGraphicsEffect(m_textEffect);
    if (parentWidget())
        parentWidget()->installEventFilter(this);

    if (m_acceptance)
        connect(m_acceptance, &PactAcceptance::ended, this, &PactAcceptCeremony::acceptanceEnded);
    // Reduced motion skips the slide: the halves are treated as already met.
    if (m_reduced) {
        m_interlock = 1;
        m_interlockClosed = true;
    } else {
        m_interlockAnim = new QVariantAnimation(this);
        m_interlockAnim->setDuration(kInterlockMs);
        m_interlockAnim->setStartValue(0.0);
        m_interlockAnim->setEndValue(1.0);
        connect(m_interlockAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_interlock = v.toReal();
            m_drawing->update();
        });
        // When the slide ends, interlockClosed runs and checks whether the acceptance has already
        // ended.
        connect(m_interlockAnim, &QVariantAnimation::finished, this, &PactAcceptCeremony::interlockClosed);
        m_interlockAnim->start();
    }
    // An acceptance that ended before the ceremony opened is taken up at once.
    if (m_reduced || !m_acceptance)
        QMetaObject::invokeMethod(this, &PactAcceptCeremony::acceptanceEnded, Qt::QueuedConnection);
}

qreal PactAcceptCeremony::textOpacity() const { return m_textEffect->opacity(); }

// Looks only at the window's direct children and returns the first visible ceremony, so a hidden
// one that is closing is not returned.
PactAcceptCeremony *PactAcceptCeremony::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    for (auto *d : anchor->window()->findChildren<PactAcceptCeremony *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

void PactAcceptCeremony::interlockClosed()
{
    // Snaps to exactly 1 so the last frame shows the ring fully closed, whatever value the
    // animation last delivered.
    m_interlock = 1;
    m_interlockClosed = true;
    m_drawing->update();
    acceptanceEnded();
}

void PactAcceptCeremony::acceptanceEnded()
{
    // The ceremony never shows its end before the halves have met.
    if (!m_interlockClosed || m_done)
        return;
    // An acceptance that was never given, or whose object has gone (the QPointer reads null),
    // counts as a failure.
    const PactAcceptance::State state = m_acceptance ? m_acceptance->state() : PactAcceptance::State::Failed;
    // Still running: nothing to show yet. The ended signal calls back here later.
    if (state == PactAcceptance::State::Running)
        return;
    if (state == PactAcceptance::State::Failed) {
        done(QDialog::Rejected);
        return;
    }
    // Set before the animations start, so a second ended signal or call changes nothing.
    m_done = true;
    setAccessibleName(ct::joined(m_label));
    m_confirm->setEnabled(true);
    m_confirm->setFocus();
    if (m_reduced) {
        m_dot = 1;
        m_textEffect->setOpacity(1);
        m_drawing->update();
        return;
    }
    // The dot grows over kDotMs while the text fades in over kFadeMs. Both animations delete
    // themselves when they stop.
    auto *dot = new QVariantAnimation(this);
    dot->setDuration(kDotMs);
    dot->setStartValue(0.0);
    dot->setEndValue(1.0);
    connect(dot, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_dot = v.toReal();
        m_drawing->update();
    });
    dot->start(QAbstractAnimation::DeleteWhenStopped);
    auto *fade = new QPropertyAnimation(m_textEffect, "opacity", this);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PactAcceptCeremony::reject()
{
    // Escape (or the window closing it) waits for the acceptance, then answers its
    // outcome: a ceremony left after a real acceptance still reports it.
    const PactAcceptance::State state = m_acceptance ? m_acceptance->state() : PactAcceptance::State::Failed;
    // While the acceptance runs, Escape does nothing, so the ceremony cannot be dismissed
    // mid-request.
    if (state == PactAcceptance::State::Running)
        return;
    done(state == PactAcceptance::State::Succeeded ? QDialog::Accepted : QDialog::Rejected);
}

void PactAcceptCeremony::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Dims the window under the card with black at 54% alpha (int(137.7) = 137).
    p.fillRect(rect(), QColor(0, 0, 0, int(0.54 * 255)));
}

bool PactAcceptCeremony::eventFilter(QObject *watched, QEvent *event)
{
    // Follows the parent window when it is moved or resized so the dim layer keeps covering it.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(parentWidget()->geometry());
    return QDialog::eventFilter(watched, event);
}

QCoro::Task<bool> showPactAcceptCeremony(QWidget *anchor, QPointer<PactAcceptance> acceptance, QString partnerLabel)
{
    auto *ceremony = new PactAcceptCeremony(anchor, acceptance.data(), std::move(partnerLabel));
    // The result lives outside the dialog because the dialog deletes itself on close. It starts as
    // Rejected, so a ceremony that goes without reporting a code reads as false.
    auto result = std::make_shared<int>(QDialog::Rejected);
    QObject::connect(ceremony, &QDialog::finished, ceremony, [result](int r) { *result = r; });
    // The wait is set up before open(), so a finished signal is not missed.
    auto closed = nextEmission(static_cast<QDialog *>(ceremony), &QDialog::finished);
    ceremony->open();
    // Resumes when it closes, or when it goes with the window that held it.
    co_await std::move(closed);
    const bool accepted = *result == QDialog::Accepted;
    co_return accepted;
}

} // namespace velto
