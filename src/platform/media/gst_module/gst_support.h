#pragma once
// What every GStreamer part of the media layer shares: starting GStreamer on first
// use (never on the start-up path), owning references, handing callbacks from
// GStreamer's threads to the UI thread, and a count of live pipelines.
//
// GStreamer calls back on its own streaming and worker threads. Nothing here relies
// on a GLib main loop: buses get a synchronous handler, and every callback that
// reaches application state goes through a `UiMailbox`, which drops it once its
// owner has closed the mailbox.
#include "platform/media/media_threads.h"

#include <QObject>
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
