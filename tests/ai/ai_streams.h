#pragma once
// Reading the assistant's lazy streams from tests.
#include "ai/chat_delta.h"

#include <QByteArray>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

// Texts in failure messages as text, not as 2-byte objects.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace velto::test {

// Every item of `gen`, or the first `max` of them (the rest never asked for).
template <class T>
QCoro::Task<std::vector<T>> collectItems(QCoro::AsyncGenerator<T> gen, size_t max = SIZE_MAX)
{
    std::vector<T> out;
    if (max == 0)
        co_return out;
    auto it = co_await gen.begin();
    while (it != gen.end()) {
        out.push_back(*it);
        if (out.size() >= max)
            break;
        co_await ++it;
    }
    co_return out;
}

inline QStringList describeAll(const std::vector<ChatDelta> &deltas)
{
    QStringList out;
    for (const ChatDelta &d : deltas)
        out << describeDelta(d);
    return out;
}

// What a scripted byte source saw of its reader.
struct ChunkSourceLog {
    int taken = 0;          // chunks handed out
    bool started = false;   // the reader asked for anything
    bool destroyed = false; // the source was let go
};

// A byte source of fixed chunks that records how far it was read.
inline QCoro::AsyncGenerator<QByteArray> scriptedChunks(std::vector<QByteArray> chunks,
                                                        std::shared_ptr<ChunkSourceLog> log)
{
    struct Mark {
        std::shared_ptr<ChunkSourceLog> log;
        ~Mark() { log->destroyed = true; }
    } mark{log};
    log->started = true;
    for (QByteArray &chunk : chunks) {
        ++log->taken;
        co_yield chunk;
    }
}

} // namespace velto::test
