#pragma once
#include <QByteArray>
#include <QObject>
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace velto {

// One call's one-shot reply port: it takes exactly one message and then closes.
struct PendingReply {
    int64_t port = 0;
    std::optional<QByteArray> reply;
    std::coroutine_handle<> waiter;
};

// A one-shot port whose reply is handed over on the library's worker thread that
// posts it, to a thread that waits for it: nothing of the call passes through the
// UI thread. Safe from any thread.
class DirectReply {
public:
    int64_t port() const { return m_port; }
    // Blocks the calling thread until the reply has come.
    QByteArray wait();

private:
    friend class ReplyPorts;
    explicit DirectReply(int64_t port) : m_port(port) {}
    void deliver(QByteArray bytes);

    const int64_t m_port;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<QByteArray> m_reply;
};

// The program's side of the reply path. The library posts each reply from one of
// its worker threads through `post`, which copies the bytes and queues them to the
// UI thread; there the call's port takes the message and resumes the awaiting
// coroutine. Ports are numbered process-wide, so replies may come back in any
// order and any number of calls may be outstanding.
class ReplyPorts {
public:
    // Created on the UI thread by the first use.
    static ReplyPorts &instance();

    // Opens a new port (UI thread).
    std::shared_ptr<PendingReply> open();
    // Opens a port whose reply goes straight to the thread that waits on it (any
    // thread). Its number is never one of `open`'s.
    static std::shared_ptr<DirectReply> openDirect();
    // Closes a port that no longer waits; a late reply to it is dropped.
    void close(int64_t port);
    // How many ports still wait for their reply.
    std::size_t openCount() const { return m_open.size(); }

    // The host posting function handed to the library: safe from any thread. It
    // answers false (not delivered) once the program is shutting down, except to a
    // direct port: its waiting thread takes the reply whatever the UI thread does.
    static bool post(int64_t port, const uint8_t *data, int32_t len);
    // Stops accepting replies (at shutdown, before the library joins its workers).
    static void stopAccepting();

    ~ReplyPorts();

private:
    ReplyPorts();
    void deliver(int64_t port, QByteArray bytes);

    QObject m_receiver;
    std::unordered_map<int64_t, std::shared_ptr<PendingReply>> m_open;
};

// co_await yields the reply bytes of one port.
class ReplyAwaiter {
public:
    explicit ReplyAwaiter(std::shared_ptr<PendingReply> pending) : m_pending(std::move(pending)) {}
    ReplyAwaiter(ReplyAwaiter &&) = default;
    ~ReplyAwaiter();

    bool await_ready() const noexcept { return m_pending->reply.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_pending->waiter = h; }
    QByteArray await_resume() { return std::move(*m_pending->reply); }

private:
    std::shared_ptr<PendingReply> m_pending;
};

} // namespace velto
