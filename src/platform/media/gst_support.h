#pragma once
// What every GStreamer part of the media layer shares: starting GStreamer on first
// use (never on the start-up path), owning references, handing callbacks from
// GStreamer's threads to the UI thread, and a count of live pipelines.
//
// GStreamer calls back on its own streaming and worker threads. Nothing here relies
// on a GLib main loop: buses get a synchronous handler, and every callback that
// reaches application state goes through a `UiMailbox`, which drops it once its
// owner has closed the mailbox.
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QCoroFuture>
#include <QCoroTask>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <gst/gst.h>

namespace velto {

// Starts GStreamer once per process. Throws StateError when it cannot start.
void ensureGstreamer();
// The same on a worker thread, so that the first start (registry scan) never blocks
// the UI thread.
QCoro::Task<> ensureGstreamerAsync();
// Whether GStreamer has been started in this process (tests of the lazy start).
bool gstreamerStarted();

// Pipelines the media layer created and has not yet released.
int liveMediaPipelines();
void noteMediaPipelineCreated();
void noteMediaPipelineReleased();

// A strong reference to a GstObject (or any GObject), released on destruction.
template <class T>
class GstRef {
public:
    GstRef() = default;
    // Takes over one reference (transfer full); sinks a floating one.
    static GstRef adopt(T *object)
    {
        GstRef r;
        if (object && g_object_is_floating(object))
            g_object_ref_sink(object);
        r.m_p = object;
        return r;
    }
    // Adds a reference of its own (transfer none).
    static GstRef ref(T *object)
    {
        GstRef r;
        if (object)
            r.m_p = static_cast<T *>(g_object_ref(object));
        return r;
    }
    GstRef(const GstRef &o) : m_p(o.m_p ? static_cast<T *>(g_object_ref(o.m_p)) : nullptr) {}
    GstRef(GstRef &&o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    GstRef &operator=(GstRef o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~GstRef() { reset(); }
    void reset()
    {
        if (m_p)
            g_object_unref(std::exchange(m_p, nullptr));
    }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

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

// Hands every message posted on `bus` to `handler`, on the posting thread, and then
// drops it. A synchronous handler that drops a message owns it: one left unreleased
// keeps its source element, and through it the whole pipeline with its threads and
// sockets, alive for good. Replaces nothing: a bus takes one such handler.
void handleBusMessages(GstBus *bus, std::function<void(GstMessage *)> handler);

// A GError as text ("message (debug)").
QString gstErrorText(GError *error, const gchar *debug = nullptr);

// How a source that would not open failed, in the names web media stacks use, so
// that callers can sort the text: "NotAllowedError: ..." (access refused: EACCES,
// not authorised), "NotFoundError: ..." (no such device), else "NotReadableError: ...".
QString mediaOpenErrorText(GError *error, const gchar *debug);

// Starts a capture pipeline and waits (bounded) until it runs or fails; blocks, so it
// runs on a worker thread. Empty on success, else the failure as `mediaOpenErrorText`
// gives it; a pipeline that failed is back in the null state.
QString startPipelineAndWait(GstElement *pipeline);

} // namespace velto
