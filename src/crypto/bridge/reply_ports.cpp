#include "crypto/bridge/reply_ports.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>

namespace velto {

namespace {
std::atomic<ReplyPorts *> g_ports{nullptr};
std::atomic<bool> g_accepting{true};
// One numbering for both kinds of port, so a reply finds exactly one of them.
std::atomic<int64_t> g_nextPort{1};

// The direct ports still waiting. Never destroyed: the library's workers may post
// while the program's statics are going away.
struct DirectPorts {
    std::mutex mutex;
    std::unordered_map<int64_t, std::shared_ptr<DirectReply>> open;
};
DirectPorts &directPorts()
{
    static auto *ports = new DirectPorts;
    return *ports;
}
} // namespace

QByteArray DirectReply::wait()
{
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_reply.has_value(); });
    return std::move(*m_reply);
}

void DirectReply::deliver(QByteArray bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_reply = std::move(bytes);
    }
    m_ready.notify_all();
}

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
    pending->port = g_nextPort.fetch_add(1);
    m_open.emplace(pending->port, pending);
    return pending;
}

std::shared_ptr<DirectReply> ReplyPorts::openDirect()
{
    std::shared_ptr<DirectReply> reply(new DirectReply(g_nextPort.fetch_add(1)));
    DirectPorts &direct = directPorts();
    std::lock_guard lock(direct.mutex);
    direct.open.emplace(reply->port(), reply);
    return reply;
}

void ReplyPorts::close(int64_t port) { m_open.erase(port); }

bool ReplyPorts::post(int64_t port, const uint8_t *data, int32_t len)
{
    const bool wellFormed = len >= 0 && (len == 0 || data);
    std::shared_ptr<DirectReply> direct;
    {
        DirectPorts &ports = directPorts();
        std::lock_guard lock(ports.mutex);
        if (auto it = ports.open.find(port); it != ports.open.end()) {
            direct = std::move(it->second);
            ports.open.erase(it);
        }
    }
    if (direct) {
        // The bytes are the library's only for the duration of this call. A
        // malformed post still wakes the waiter, with an empty reply (a FormatError).
        direct->deliver(wellFormed ? QByteArray(reinterpret_cast<const char *>(data), len) : QByteArray());
        return wellFormed;
    }
    ReplyPorts *ports = g_ports.load();
    if (!ports || !g_accepting.load() || !wellFormed)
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
