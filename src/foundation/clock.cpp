/*
 * Implements the timer handles and the two clocks. singleShot and periodic clamp the delay and ask
 * the clock's arm for an id, which a ClockTimer holds together with a weak pointer to its clock,
 * so cancelling after the clock is gone does nothing. SystemClock keeps one QTimer per id.
 * ManualClock keeps absolute due times and fires them only inside advance, earliest first. A timer
 * whose context object was destroyed is dropped without running.
 */
#include "foundation/clock.h"
#include "foundation/signal_wait.h"

#include <QCoroSignal>
#include <QTimer>

namespace velto {

ClockTimer::ClockTimer(ClockTimer &&other) noexcept : m_clock(std::move(other.m_clock)), m_id(other.m_id)
{
    // Zeroing the moved-from id keeps its destructor from cancelling the timer this handle now
    // owns.
    other.m_id = 0;
}

ClockTimer &ClockTimer::operator=(ClockTimer &&other) noexcept
{
    if (this != &other) {
        // The timer this handle held before is cancelled before it takes over the other's.
        cancel();
        m_clock = std::move(other.m_clock);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

ClockTimer::~ClockTimer() { cancel(); }

void ClockTimer::cancel()
{
    if (m_id == 0)
        return;
    // With the clock already destroyed there is nothing to disarm; the id is cleared either way.
    if (auto c = m_clock.lock())
        c->disarm(m_id);
    m_id = 0;
}

bool ClockTimer::isActive() const
{
    if (m_id == 0)
        return false;
    auto c = m_clock.lock();
    // A single shot that has fired counts as inactive, since both clocks remove its entry before
    // running the callback.
    return c && c->armed(m_id);
}

ClockTimer Clock::singleShot(qint64 ms, QObject *context, std::function<void()> fn)
{
    // weak_from_this is empty unless the clock is owned by a shared_ptr, and then the handle
    // cannot disarm. Negative delays become 0, while periodic ones are at least 1 ms, since
    // ManualClock reads a period of 0 as a single shot.
    return ClockTimer(weak_from_this(), arm(std::max<qint64>(0, ms), false, context, std::move(fn)));
}

ClockTimer Clock::periodic(qint64 ms, QObject *context, std::function<void()> fn)
{
    return ClockTimer(weak_from_this(), arm(std::max<qint64>(1, ms), true, context, std::move(fn)));
}

namespace {
class DelaySignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void fired();
};
} // namespace

QCoro::Task<> Clock::delay(qint64 ms)
{
    // Both locals live in the coroutine frame until the wait ends; if the frame is destroyed
    // first, t cancels the timer, so a dropped delay leaves nothing armed.
    DelaySignal signal;
    ClockTimer t = singleShot(ms, &signal, [&signal] { emit signal.fired(); });
    co_await nextEmission(&signal, &DelaySignal::fired);
}

// --- SystemClock ---------------------------------------------------------------

quint64 SystemClock::arm(qint64 ms, bool periodic, QObject *context, std::function<void()> fn)
{
    const quint64 id = m_next++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(!periodic);
    // Delays under 2 s get precise timing; longer ones accept the coarse timer's slack.
    timer->setTimerType(ms < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QPointer<QObject> ctx(context);
    // hasContext tells a context destroyed since arming from one never given, which a null
    // QPointer alone cannot.
    const bool hasContext = context != nullptr;
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                     [this, id, periodic, ctx, hasContext, fn = std::move(fn)] {
                         if (hasContext && !ctx) {
                             disarm(id);
                             return;
                         }
                         auto keep = fn; // the entry may be removed below
                         // Single shots are disarmed before the callback runs, so the callback may
                         // arm a new timer and sees isActive as false.
                         if (!periodic)
                             disarm(id);
                         keep();
                     });
    // QTimer takes an int, so delays above INT_MAX ms (about 24.8 days) are capped.
    timer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    m_timers.emplace(id, std::move(timer));
    return id;
}

void SystemClock::disarm(quint64 id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    // The timer may be the sender of the signal being handled right now. It stops at
    // once: inside a nested event loop the deletion waits, and a running periodic
    // timer would fire meanwhile, even after its clock is gone.
    QObject *timer = it->second.release();
    if (auto *t = qobject_cast<QTimer *>(timer))
        t->stop();
    timer->deleteLater();
    m_timers.erase(it);
}

bool SystemClock::armed(quint64 id) const { return m_timers.count(id) != 0; }

// --- ManualClock ---------------------------------------------------------------

ManualClock::ManualClock(QDateTime start) : m_now(start.toUTC()) {}

quint64 ManualClock::arm(qint64 ms, bool periodic, QObject *context, std::function<void()> fn)
{
    const quint64 id = m_next++;
    // The due time is absolute on the manual time line; periodic timers keep their period to
    // re-arm from it.
    m_timers.emplace(id, Entry{m_now.toMSecsSinceEpoch() + ms, periodic ? ms : 0, QPointer<QObject>(context),
                               context != nullptr, std::move(fn)});
    return id;
}

void ManualClock::disarm(quint64 id) { m_timers.erase(id); }

bool ManualClock::armed(quint64 id) const { return m_timers.count(id) != 0; }

qint64 ManualClock::nextDueInMs() const
{
    // -1 means nothing found yet; a due time already passed gives 0, not a negative wait.
    qint64 best = -1;
    for (const auto &[id, e] : m_timers)
        if (best < 0 || e.dueMs < best)
            best = e.dueMs;
    return best < 0 ? -1 : std::max<qint64>(0, best - m_now.toMSecsSinceEpoch());
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now.toMSecsSinceEpoch() + ms;
    for (;;) {
        // The earliest due timer (ties in arming order) within the target.
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.dueMs <= target && (next == m_timers.end() || it->second.dueMs < next->second.dueMs))
                next = it;
        if (next == m_timers.end())
            break;
        const quint64 id = next->first;
        Entry &e = next->second;
        // Time moves to the timer's due time but never backwards, for example when setNow has
        // already jumped past it.
        m_now = QDateTime::fromMSecsSinceEpoch(std::max(e.dueMs, m_now.toMSecsSinceEpoch()), Qt::UTC);
        if (e.hasContext && !e.context) {
            m_timers.erase(next);
            continue;
        }
        // The callback is copied and a periodic entry re-armed before it runs, so it may arm or
        // disarm timers freely; the loop then searches again. Example: period 100 from 0 with
        // advance(250) fires at 100 and 200, then stops.
        auto fn = e.fn;
        if (e.periodMs > 0)
            e.dueMs += e.periodMs;
        else
            m_timers.erase(next);
        (void)id;
        fn();
    }
    // Time ends at the target even when nothing fell due.
    m_now = QDateTime::fromMSecsSinceEpoch(target, Qt::UTC);
}

} // namespace velto

#include "clock.moc"
