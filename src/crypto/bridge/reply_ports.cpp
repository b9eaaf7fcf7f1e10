#include "crypto/bridge/reply_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

namespace velto {

namespace {
std::atomic<ReplyPorts *> g_ports{nullptr};
std::atomic<bool> g_accepting{true};
} // namespace

ReplyPorts::ReplyPorts() { g_ports.store(this); }

ReplyPorts::~ReplyPorts() { g_ports.store(nullptr); }

ReplyPorts &ReplyPorts::instance()
{
    static ReplyPorts ports;
    return ports;
}

std::shared_ptr<PendingReply> ReplyPorts::open()
{
    auto pending = std::make_shared<PendingReply>();
    pending->port = m_next++;
    m_open.emplace(pending->port, pending);
    return pending;
}

void ReplyPorts::close(int64_t port) { m_open.erase(port); }

bool ReplyPorts::post(int64_t port, const uint8_t *data, int32_t len)
{
    ReplyPorts *ports = g_ports.load();
    if (!ports || !g_accepting.load() || len < 0 || (len > 0 && !data))
        return false;
    // The bytes are the library's only for the duration of this call.
    QByteArray bytes(reinterpret_cast<const char *>(data), len);
    return QMetaObject::invokeMethod(
        &ports->m_receiver,
        [ports, port, bytes = std::move(bytes)]() mutable { ports->deliver(port, std::move(bytes)); },
        Qt::QueuedConnection);
}

void ReplyPorts::stopAccepting() { g_accepting.store(false); }

void ReplyPorts::deliver(int64_t port, QByteArray bytes)
{
    auto it = m_open.find(port);
    if (it == m_open.end())
        return; // closed: nobody waits any more
    auto pending = std::move(it->second);
    m_open.erase(it); // one message, then the port is closed
    pending->reply = std::move(bytes);
    if (auto waiter = std::exchange(pending->waiter, {}))
        waiter.resume();
}

ReplyAwaiter::~ReplyAwaiter()
{
    // A frame destroyed before its reply came: stop waiting on the port.
    if (m_pending && !m_pending->reply) {
        m_pending->waiter = {};
        if (auto *ports = g_ports.load())
            ports->close(m_pending->port);
    }
}

} // namespace velto
