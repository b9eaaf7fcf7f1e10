#pragma once
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QCoroTask>
#include <functional>
#include <map>
#include <memory>

namespace velto {

class Clock;

// A timer armed on a Clock; it is cancelled when this handle is reset or destroyed.
class ClockTimer {
public:
    ClockTimer() = default;
    ClockTimer(ClockTimer &&other) noexcept;
    ClockTimer &operator=(ClockTimer &&other) noexcept;
    ClockTimer(const ClockTimer &) = delete;
    ClockTimer &operator=(const ClockTimer &) = delete;
    ~ClockTimer();

    void cancel();
    bool isActive() const;

private:
    friend class Clock;
    ClockTimer(std::weak_ptr<Clock> clock, quint64 id) : m_clock(std::move(clock)), m_id(id) {}
    std::weak_ptr<Clock> m_clock;
    quint64 m_id = 0;
};

// Time for timers of seconds to hours. The system clock uses Qt timers; the manual
// clock lets tests move time forward and fires what became due, in order.
class Clock : public std::enable_shared_from_this<Clock> {
public:
    virtual ~Clock() = default;

    virtual QDateTime nowUtc() const = 0;
    qint64 nowMs() const { return nowUtc().toMSecsSinceEpoch(); }

    // Runs `fn` once after `ms` (while `context` lives). Periodic timers re-arm themselves.
    ClockTimer singleShot(qint64 ms, QObject *context, std::function<void()> fn);
    ClockTimer periodic(qint64 ms, QObject *context, std::function<void()> fn);

    // Completes after `ms`.
    QCoro::Task<> delay(qint64 ms);

protected:
    friend class ClockTimer;
    virtual quint64 arm(qint64 ms, bool periodic, QObject *context, std::function<void()> fn) = 0;
    virtual void disarm(quint64 id) = 0;
    virtual bool armed(quint64 id) const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }

protected:
    quint64 arm(qint64 ms, bool periodic, QObject *context, std::function<void()> fn) override;
    void disarm(quint64 id) override;
    bool armed(quint64 id) const override;

private:
    quint64 m_next = 1;
    std::map<quint64, std::unique_ptr<QObject>> m_timers;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

    QDateTime nowUtc() const override { return m_now; }
    // Moves time forward by `ms`, firing every timer that falls due on the way.
    void advance(qint64 ms);
    void setNow(const QDateTime &now) { m_now = now.toUTC(); }
    int pendingTimers() const { return static_cast<int>(m_timers.size()); }
    // Milliseconds until the next timer falls due, or -1 when none is armed.
    qint64 nextDueInMs() const;

protected:
    quint64 arm(qint64 ms, bool periodic, QObject *context, std::function<void()> fn) override;
    void disarm(quint64 id) override;
    bool armed(quint64 id) const override;

private:
    struct Entry {
        qint64 dueMs;
        qint64 periodMs; // 0 for single shots
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    QDateTime m_now;
    quint64 m_next = 1;
    std::map<quint64, Entry> m_timers;
};

} // namespace velto
