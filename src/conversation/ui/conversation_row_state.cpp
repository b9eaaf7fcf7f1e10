/*
 * Remembers, per seq, which spoilers were uncovered, and runs a single entrance animation for one
 * row at a time. `reveal` adds to a per-seq set and emits `rowChanged` only the first time.
 * `noteSpring` records a seq whose entrance is pending. `springScale`, called while painting, uses
 * that pending seq up on the row's first paint and starts the shared `QVariantAnimation`. While
 * the animation runs, that row gets a scale near 0.9 to 1.0; every other row, and every row
 * afterwards, gets 1.0.
 */
#include "conversation/ui/conversation_row_state.h"

#include "ui/theme/motion_settings.h"

#include <QAbstractScrollArea>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

namespace velto {

namespace {

// A scroll area paints its rows in its viewport, so updating the area widget itself would not
// redraw them; a null view is ignored.
void repaint(QWidget *view)
{
    if (!view)
        return;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        area->viewport()->update();
    else
        view->update();
}

} // namespace

double springCurve(double t) { return QEasingCurve(QEasingCurve::OutBack).valueForProgress(t); }

ConversationRowState::ConversationRowState(QObject *parent) : QObject(parent) {}

ConversationRowState::~ConversationRowState() = default;

bool ConversationRowState::isRevealed(qint64 seq, int spoiler) const
{
    const auto it = m_revealed.constFind(seq);
    return it != m_revealed.constEnd() && it->contains(spoiler);
}

void ConversationRowState::reveal(qint64 seq, int spoiler)
{
    // `operator[]` makes an empty set for a new seq; revealing a spoiler already shown returns
    // before the signal, so the row is not refreshed again.
    QSet<int> &set = m_revealed[seq];
    if (set.contains(spoiler))
        return;
    set.insert(spoiler);
    emit rowChanged(seq);
}

void ConversationRowState::noteSpring(std::optional<qint64> seq)
{
    // An empty optional does not clear an entrance that is still waiting; only its first paint in
    // `springScale` does that.
    if (seq)
        m_pendingSpring = seq;
}

double ConversationRowState::springScale(qint64 seq, QWidget *view)
{
    // The pending seq is cleared on the row's first paint even when motion is off or the view is
    // hidden, so the entrance can never play on a later paint.
    if (m_pendingSpring && *m_pendingSpring == seq) {
        m_pendingSpring.reset();
        if (!animationsDisabled() && view && view->isVisible()) {
            // The animation is created once and reused; stopping it before restarting moves any
            // entrance still playing over to the newer row.
            if (!m_spring) {
                m_spring = new QVariantAnimation(this);
                m_spring->setStartValue(0.0);
                m_spring->setEndValue(1.0);
                m_spring->setDuration(kSpringMs);
                connect(m_spring, &QVariantAnimation::valueChanged, this, [this] { repaint(m_springView); });
                connect(m_spring, &QVariantAnimation::finished, this, [this] {
                    // Resetting the seq to -1 makes every later paint return 1.0; the repaint then
                    // draws the row at its final size.
                    m_springSeq = -1;
                    repaint(m_springView);
                });
            }
            m_spring->stop();
            m_springSeq = seq;
            m_springView = view;
            m_spring->start();
        }
    }
    // Example: at progress 0 the curve is 0 and the scale 0.9; at progress 0.5 OutBack gives about
    // 1.088, so the scale is about 1.009, a slight overshoot; at 1 it settles at 1.0.
    if (seq != m_springSeq || !m_spring || m_spring->state() != QAbstractAnimation::Running)
        return 1.0;
    return 0.9 + 0.1 * springCurve(m_spring->currentValue().toDouble());
}

bool ConversationRowState::isSpringRunning() const
{
    return m_spring && m_spring->state() == QAbstractAnimation::Running;
}

} // namespace velto
