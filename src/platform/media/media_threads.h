#pragma once
// Handing work from the media layer's own threads to the UI thread, and results
// that such a thread delivers to a coroutine waiting on the UI thread.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace velto {

// Hands work from any thread to the UI thread while its owner lives. The owner
// closes it before it goes; work posted or still queued after that is dropped.
class UiMailbox : public std::enable_shared_from_this<UiMailbox> {
public:
    explicit UiMailbox(QObject *receiver) : m_receiver(receiver) {}
    // Any thread.
    void post(std::function<void()> work);
    // UI thread.
    void close();
    bool isClosed() const { return m_closed.load(); }

private:
    std::mutex m_mutex;
    QObject *m_receiver;
    std::atomic<bool> m_closed{false};
};

// A result that a GStreamer thread delivers and a coroutine on the UI thread awaits:
// settled once, by whoever comes first (the result, a failure, or the owner giving
// up on close), so that no awaiting coroutine is ever left suspended.
template <class T>
class Settlement {
public:
    Settlement() { m_promise.start(); }
    QFuture<T> future() { return m_promise.future(); }
    // `resolve(value)`, or `resolve()` for a settlement of no value.
    template <class... V>
    bool resolve(V &&...value)
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return false;
        m_done = true;
        if constexpr (!std::is_void_v<T>)
            m_promise.addResult(std::forward<V>(value)...);
        m_promise.finish();
        return true;
    }
    bool reject(std::exception_ptr error)
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return false;
        m_done = true;
        m_promise.setException(error);
        m_promise.finish();
        return true;
    }

private:
    std::mutex m_mutex;
    bool m_done = false;
    QPromise<T> m_promise;
};

} // namespace velto
