#include "platform/media/video_renderer.h"

#include "platform/media/media_threads.h"

namespace velto {

void FrameSlot::push(QImage frame)
{
    if (m_closed)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_frame = std::move(frame);
    }
    // One notification at a time: the receiver reads the newest frame when it runs.
    if (!m_notifyPending.exchange(true) && m_onNewFrame)
        m_onNewFrame();
}

QImage FrameSlot::newest() const
{
    std::lock_guard lock(m_mutex);
    return m_frame;
}

void FrameSlot::close()
{
    m_closed = true;
    std::lock_guard lock(m_mutex);
    m_frame = QImage();
}

VideoRenderer::VideoRenderer(QObject *parent) : QObject(parent), m_mailbox(std::make_shared<UiMailbox>(this)) {}

VideoRenderer::~VideoRenderer()
{
    m_mailbox->close();
    detach();
}

void VideoRenderer::initialize() { m_initialized = true; }

void VideoRenderer::dispose()
{
    setSource(nullptr);
    m_initialized = false;
}

void VideoRenderer::detach()
{
    if (m_slot)
        m_slot->close();
    if (m_source)
        m_source->attachFrameSlot(nullptr);
    m_slot.reset();
    m_source.reset();
}

void VideoRenderer::setSource(std::shared_ptr<VideoSource> source)
{
    if (source == m_source)
        return;
    detach();
    const bool hadFrame = !m_frame.isNull();
    m_frame = QImage();
    if (source) {
        std::weak_ptr<UiMailbox> box = m_mailbox;
        auto self = std::make_shared<std::weak_ptr<FrameSlot>>();
        // The slot's notification runs on the source's thread; the frame is taken on ours.
        auto slot = std::make_shared<FrameSlot>([box, self, this] {
            const auto b = box.lock();
            if (!b)
                return;
            std::weak_ptr<FrameSlot> weakSlot = *self;
            b->post([this, weakSlot] {
                const auto s = weakSlot.lock();
                if (!s || s != m_slot)
                    return;
                s->acknowledge();
                m_frame = s->newest();
                ++m_framesShown;
                emit frameChanged();
            });
        });
        *self = slot;
        m_slot = slot;
        m_source = std::move(source);
        m_source->attachFrameSlot(m_slot);
    }
    if (hadFrame)
        emit frameChanged();
}

} // namespace velto
