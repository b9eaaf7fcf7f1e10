#pragma once
// A first-in, first-out gate for coroutines on the UI thread: `co_await gate.turn()`
// waits until every holder that came earlier has let go; the returned guard lets go
// when it is destroyed or released. A waiting holder resumes from the event loop,
// never inside the one that let go. The gate may be destroyed while guards and
// waiters still exist: they share its state.
#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QString>
#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace velto {

class SerialGate {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        Guard(Guard &&other) noexcept : m_state(std::move(other.m_state)) {}
        Guard &operator=(Guard &&other) noexcept
        {
            if (this != &other) {
                release();
                m_state = std::move(other.m_state);
            }
            return *this;
        }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
        ~Guard() { release(); }

        // Lets the next holder in; a second release does nothing.
        void release()
        {
            const std::shared_ptr<State> state = std::exchange(m_state, nullptr);
            if (!state)
                return;
            if (state->waiting.empty()) {
                state->busy = false;
                return;
            }
            // The gate passes straight to the next waiter (busy stays set).
            const std::coroutine_handle<> next = state->waiting.front();
            state->waiting.pop_front();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
        }

    private:
        std::shared_ptr<State> m_state;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() noexcept
        {
            if (state->busy)
                return false;
            state->busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) { state->waiting.push_back(waiting); }
        Guard await_resume() noexcept { return Guard(state); }
    };

    Awaiter turn() { return Awaiter{m_state}; }
    bool busy() const { return m_state->busy; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// One gate per key (a conversation, a stored set): operations on one key run one at
// a time, operations on different keys do not wait for each other. A key's gate is
// dropped once nobody holds or waits for it.
class KeyedSerialGate {
public:
    // The guard keeps the key's gate alive until it lets go.
    struct KeyedGuard {
        std::shared_ptr<SerialGate> gate;
        SerialGate::Guard guard;
    };

    struct KeyedAwaiter {
        std::shared_ptr<SerialGate> gate;
        SerialGate::Awaiter inner;
        bool await_ready() noexcept { return inner.await_ready(); }
        void await_suspend(std::coroutine_handle<> waiting) { inner.await_suspend(waiting); }
        KeyedGuard await_resume() noexcept { return KeyedGuard{gate, inner.await_resume()}; }
    };

    KeyedAwaiter turn(const QString &key)
    {
        // Forget the gates that nobody uses any more (only this map holds them).
        for (auto it = m_gates.begin(); it != m_gates.end();) {
            if (it.value().use_count() == 1 && !it.value()->busy())
                it = m_gates.erase(it);
            else
                ++it;
        }
        std::shared_ptr<SerialGate> &gate = m_gates[key];
        if (!gate)
            gate = std::make_shared<SerialGate>();
        return KeyedAwaiter{gate, gate->turn()};
    }

private:
    QHash<QString, std::shared_ptr<SerialGate>> m_gates;
};

} // namespace velto
