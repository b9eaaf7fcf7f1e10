#pragma once
// Video frames from a source (a camera preview, a peer's video) to the screen. A
// source writes each new frame, on its own thread, into the frame slot the renderer
// gave it; the renderer keeps only the newest one as a QImage (never a queue) and
// tells the UI thread that it changed. A `VideoView` paints it.
#include <QImage>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace velto {

class UiMailbox;

// Where one source writes its frames; any thread. Frames written after `close` are dropped.
class FrameSlot {
public:
    explicit FrameSlot(std::function<void()> onNewFrame) : m_onNewFrame(std::move(onNewFrame)) {}
    void push(QImage frame);
    QImage newest() const;
    void close();
    bool isClosed() const { return m_closed.load(); }
    // Called by the receiving side once it has taken the notification.
    void acknowledge() { m_notifyPending = false; }

private:
    mutable std::mutex m_mutex;
    QImage m_frame;
    std::function<void()> m_onNewFrame;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_notifyPending{false};
};

// Anything that can show video in a renderer. `attachFrameSlot(nullptr)` detaches.
class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual void attachFrameSlot(std::shared_ptr<FrameSlot> slot) = 0;
};

class VideoRenderer : public QObject {
    Q_OBJECT
public:
    explicit VideoRenderer(QObject *parent = nullptr);
    ~VideoRenderer() override;

    void initialize();
    bool isInitialized() const { return m_initialized; }
    // Detaches the source and forgets the frame; nothing is shown afterwards.
    void dispose();

    // Shows the source's frames from now on; null clears the renderer.
    void setSource(std::shared_ptr<VideoSource> source);
    const std::shared_ptr<VideoSource> &source() const { return m_source; }

    // The newest frame (null when none arrived since the source was set).
    QImage frame() const { return m_frame; }
    // Frames shown since construction.
    quint64 framesShown() const { return m_framesShown; }

signals:
    void frameChanged();

private:
    void detach();

    bool m_initialized = false;
    std::shared_ptr<UiMailbox> m_mailbox;
    std::shared_ptr<VideoSource> m_source;
    std::shared_ptr<FrameSlot> m_slot;
    QImage m_frame;
    quint64 m_framesShown = 0;
};

} // namespace velto
