#include "platform/media/media_threads.h"

namespace velto {

void UiMailbox::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_receiver)
        return;
    // The receiver cannot go meanwhile: its owner closes this mailbox (under the
    // same lock) before it does.
    std::weak_ptr<UiMailbox> self = weak_from_this();
    QMetaObject::invokeMethod(
        m_receiver,
        [self, work = std::move(work)] {
            const auto box = self.lock();
            if (box && !box->m_closed)
                work();
        },
        Qt::QueuedConnection);
}

void UiMailbox::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_receiver = nullptr;
}

} // namespace velto
