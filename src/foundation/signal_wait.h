#pragma once
// Waiting for the next emission of a signal inside a coroutine.
//
// QCoro's `qCoro(object, &Object::signal)` answers through a queued connection
// whose functor points into the awaiting frame: a signal emitted twice before the
// event loop runs delivers the second call into a wait that has already finished
// (a use after free), and a sender destroyed while waited on never resumes the
// waiter. `nextEmission` records the first emission in state of its own, resumes
// the waiter from the event loop (never inside the emitter), ignores later
// emissions, and also resumes when the sender goes, so callers check their guards.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace velto {

namespace detail {
struct SignalWaitState {
    std::coroutine_handle<> waiter;
    QMetaObject::Connection emitted;
    QMetaObject::Connection destroyed;
    bool fired = false;
};
} // namespace detail

// Listens from construction on, so `auto done = nextEmission(job, &Job::finished);
// job.start(); co_await std::move(done);` cannot miss a quick finish.
template <class T, class Signal>
class SignalWait {
public:
    SignalWait(T *sender, Signal signal) : m_state(std::make_shared<detail::SignalWaitState>())
    {
        if (!sender) {
            m_state->fired = true;
            return;
        }
        std::weak_ptr<detail::SignalWaitState> weak = m_state;
        auto fire = [weak] {
            const std::shared_ptr<detail::SignalWaitState> state = weak.lock();
            if (!state || state->fired)
                return;
            state->fired = true;
            QObject::disconnect(state->emitted);
            QObject::disconnect(state->destroyed);
            if (state->waiter)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [state] {
                        if (state->waiter)
                            state->waiter.resume();
                    },
                    Qt::QueuedConnection);
        };
        m_state->emitted = QObject::connect(
            sender, signal, sender, [fire] { fire(); }, Qt::DirectConnection);
        m_state->destroyed = QObject::connect(sender, &QObject::destroyed, [fire] { fire(); });
    }
    SignalWait(SignalWait &&) noexcept = default;
    SignalWait &operator=(SignalWait &&) noexcept = default;
    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;
    ~SignalWait()
    {
        // A wait that ends (resumed, given up before awaiting, or its frame destroyed
        // while suspended) leaves no connection behind and is never resumed again.
        if (!m_state)
            return;
        m_state->waiter = {};
        if (!m_state->fired) {
            m_state->fired = true;
            QObject::disconnect(m_state->emitted);
            QObject::disconnect(m_state->destroyed);
        }
    }

    bool await_ready() const noexcept { return m_state->fired; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    void await_resume() const noexcept {}

private:
    std::shared_ptr<detail::SignalWaitState> m_state;
};

// `co_await nextEmission(object, &Object::finished);` — for signals whose
// arguments the waiter does not need.
template <class T, class Signal>
SignalWait<T, Signal> nextEmission(T *sender, Signal signal)
{
    return SignalWait<T, Signal>(sender, signal);
}

} // namespace velto
