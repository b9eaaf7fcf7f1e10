#pragma once
#include "foundation/errors.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"

#include <QObject>
#include <QPointer>
#include <QCoroSignal>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace velto {

// Loading, a value, or a failure: what an asynchronous provider holds.
template <class T>
struct AsyncValue {
    enum class State { Loading, Data, Error };
    State state = State::Loading;
    std::optional<T> value;
    std::exception_ptr error;

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T v) { return {State::Data, std::move(v), nullptr}; }
    static AsyncValue failure(std::exception_ptr e) { return {State::Error, std::nullopt, std::move(e)}; }

    bool isLoading() const { return state == State::Loading; }
    bool hasValue() const { return state == State::Data; }
    bool hasError() const { return state == State::Error; }
};

// Signals live in a non-template base so that holders of any type can emit them.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// A long-lived state value with change notification (a value notifier).
template <class T>
class StateHolder : public ChangeNotifier {
public:
    explicit StateHolder(T initial = T{}, QObject *parent = nullptr)
        : ChangeNotifier(parent), m_value(std::move(initial))
    {}
    const T &value() const { return m_value; }
    void set(T v)
    {
        if constexpr (requires(const T &a, const T &b) { a == b; }) {
            if (v == m_value)
                return;
        }
        m_value = std::move(v);
        emit changed();
    }

private:
    T m_value;
};

// An asynchronous provider: computes its value with a coroutine on first read and
// again after each `reload()`; a result of a superseded computation is dropped.
// `invalidate()` computes again while the held outcome stays on show (a list does
// not blink back to its placeholder after every change), and `update()` edits the
// held value in place after a change the program made itself.
template <class T>
class AsyncProvider : public ChangeNotifier {
public:
    using Factory = std::function<QCoro::Task<T>()>;
    explicit AsyncProvider(Factory factory, QObject *parent = nullptr)
        : ChangeNotifier(parent), m_factory(std::move(factory))
    {}

    // The current value; starts the first computation if none ran yet.
    const AsyncValue<T> &value()
    {
        if (!m_started)
            reload();
        return m_value;
    }

    // Computes again, showing loading meanwhile.
    void reload()
    {
        m_started = true;
        const bool wasLoading = m_value.isLoading();
        m_value = AsyncValue<T>::loading();
        if (!wasLoading)
            emit changed();
        compute(++m_generation);
    }

    // Computes again while the current value or failure stays on show; before the
    // first computation, and while loading, like `reload()`.
    void invalidate()
    {
        if (!m_started || m_value.isLoading()) {
            reload();
            return;
        }
        compute(++m_generation);
    }

    // Edits the held value and tells the watchers; while loading or failed nothing
    // changes. Answers whether it applied. A computation in course may have read the
    // state before the change: its result is shown when it comes, then computed again.
    bool update(const std::function<void(T &)> &edit)
    {
        if (m_running != 0)
            m_changedWhileComputing = true;
        if (!m_value.hasValue())
            return false;
        edit(*m_value.value);
        emit changed();
        return true;
    }

    // Completes when no computation is running any more (the outcome is then stored).
    QCoro::Task<> settled()
    {
        QPointer<AsyncProvider> self(this);
        value();
        while (self && (self->m_value.isLoading() || self->m_running != 0))
            co_await nextEmission(static_cast<ChangeNotifier *>(self.data()), &ChangeNotifier::changed);
    }

    // Waits for the computation in course and yields its value or rethrows its failure.
    QCoro::Task<T> future()
    {
        QPointer<AsyncProvider> self(this);
        co_await settled();
        if (!self)
            throw StateError(QStringLiteral("provider disposed while loading"));
        if (self->m_value.hasError())
            std::rethrow_exception(self->m_value.error);
        // A copy: returning the stored lvalue would let the task promise move from it.
        co_return std::as_const(*self->m_value.value);
    }

private:
    QCoro::Task<> runCompute(quint64 generation)
    {
        QPointer<AsyncProvider> self(this);
        AsyncValue<T> result;
        try {
            result = AsyncValue<T>::data(co_await m_factory());
        } catch (...) {
            result = AsyncValue<T>::failure(std::current_exception());
        }
        if (!self || generation != self->m_generation)
            co_return;
        self->m_running = 0;
        self->m_value = std::move(result);
        const bool again = std::exchange(self->m_changedWhileComputing, false);
        emit self->changed();
        if (again && self)
            self->compute(++self->m_generation);
    }
    void compute(quint64 generation)
    {
        m_running = generation;
        m_changedWhileComputing = false;
        // Detached: the coroutine frame owns itself until it completes.
        detach([](AsyncProvider *p, quint64 g) -> QCoro::Task<> { co_await p->runCompute(g); }(this, generation));
    }

    Factory m_factory;
    AsyncValue<T> m_value;
    quint64 m_generation = 0;
    quint64 m_running = 0; // the generation of the computation in course, 0 when none
    bool m_changedWhileComputing = false;
    bool m_started = false;
};

} // namespace velto
