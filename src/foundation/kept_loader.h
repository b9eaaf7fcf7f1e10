#pragma once
// Loaders that screens watch: like AsyncProvider (loading, a value or a
// failure; a superseded result is dropped), and besides that an invalidation that
// keeps the outcome on show until the new one arrives, so a list does not blink
// back to its placeholder after every change.
#include "foundation/async_value.h"

#include <QPointer>
#include <functional>

namespace velto {

template <class T>
class KeptLoader : public ChangeNotifier {
public:
    using Factory = std::function<QCoro::Task<T>()>;
    explicit KeptLoader(Factory factory, QObject *parent = nullptr)
        : ChangeNotifier(parent), m_factory(std::move(factory))
    {}

    // The current outcome; starts the first load if none ran yet.
    const AsyncValue<T> &value()
    {
        if (!m_started)
            reload();
        return m_value;
    }

    // Loads again, showing loading meanwhile.
    void reload()
    {
        m_started = true;
        const bool wasLoading = m_value.isLoading();
        m_value = AsyncValue<T>::loading();
        if (!wasLoading)
            emit changed();
        compute(++m_generation);
    }

    // Loads again while the current value or failure stays on show; before the
    // first load, and while loading, like `reload()`.
    void invalidate()
    {
        if (!m_started || m_value.isLoading()) {
            reload();
            return;
        }
        compute(++m_generation);
    }

    // Completes when no load is running any more (the outcome is then stored).
    QCoro::Task<> settled()
    {
        QPointer<KeptLoader> self(this);
        value();
        while (self && (self->m_value.isLoading() || self->m_running != 0))
            co_await nextEmission(static_cast<ChangeNotifier *>(self.data()), &ChangeNotifier::changed);
    }

    // Waits for the load in course and yields its value or rethrows its failure.
    QCoro::Task<T> future()
    {
        QPointer<KeptLoader> self(this);
        co_await settled();
        if (!self)
            throw StateError(QStringLiteral("loader disposed while loading"));
        if (self->m_value.hasError())
            std::rethrow_exception(self->m_value.error);
        co_return std::as_const(*self->m_value.value);
    }

private:
    QCoro::Task<> run(quint64 generation)
    {
        QPointer<KeptLoader> self(this);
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
        emit self->changed();
    }
    void compute(quint64 generation)
    {
        m_running = generation;
        // Detached: the coroutine frame owns itself until it completes.
        [](KeptLoader *p, quint64 g) -> QCoro::Task<> { co_await p->run(g); }(this, generation);
    }

    Factory m_factory;
    AsyncValue<T> m_value;
    quint64 m_generation = 0;
    quint64 m_running = 0; // the generation of the load in course, 0 when none
    bool m_started = false;
};

} // namespace velto
