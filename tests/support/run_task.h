#pragma once
// Drives coroutines and the event loop from a test, with a time limit.
#include "foundation/errors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QCoroTask>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace velto::test {

// Time limits of waits stretch by VELTO_TEST_WAIT_SCALE (a whole number, default 1):
// a wait that succeeds returns as soon as its condition holds, so a larger scale only
// lets a loaded machine finish instead of failing a test that would have passed.
inline int scaledWait(int ms)
{
    static const int scale = [] {
        const char *v = std::getenv("VELTO_TEST_WAIT_SCALE");
        const int n = v ? std::atoi(v) : 1;
        return n >= 1 && n <= 20 ? n : 1;
    }();
    return ms * scale;
}

namespace detail {
template <class T>
struct TaskState {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    QEventLoop *loop = nullptr;
};
struct Unit {};
} // namespace detail

// Runs the task to completion inside a nested event loop and returns its value or
// rethrows its failure. A task still running after `timeoutMs` fails the wait with
// a TimeoutError (the task itself is left to finish on its own).
template <class T>
T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    using V = std::conditional_t<std::is_void_v<T>, detail::Unit, T>;
    auto st = std::make_shared<detail::TaskState<V>>();
    [](QCoro::Task<T> t, std::shared_ptr<detail::TaskState<V>> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                s->value = detail::Unit{};
            } else {
                s->value = co_await std::move(t);
            }
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    }(std::move(task), st);
    if (!st->done) {
        QEventLoop loop;
        st->loop = &loop;
        QTimer::singleShot(scaledWait(timeoutMs), &loop, &QEventLoop::quit);
        loop.exec();
        st->loop = nullptr;
    }
    if (!st->done)
        throw TimeoutError(QStringLiteral("task did not finish within %1 ms").arg(scaledWait(timeoutMs)));
    if (st->error)
        std::rethrow_exception(st->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*st->value);
}

// Runs the event loop until `condition` holds or the time runs out; answers whether it held.
// Between checks the loop sleeps until something happens (a socket, a timer, a posted
// event) or the next tick: a loop that only polled would keep a core busy for the whole
// wait, and on a loaded machine take it from the work being waited for. The tick
// catches a condition that another thread makes true without posting an event.
inline bool runUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    constexpr int kTickMs = 5;
    QElapsedTimer t;
    t.start();
    const int limit = scaledWait(timeoutMs);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(kTickMs);
    while (!condition()) {
        if (t.elapsed() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Spins the event loop for a while (to let queued work settle).
inline void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace velto::test
