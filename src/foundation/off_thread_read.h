#pragma once
// Runs a read on a pool thread and awaits it: what an outside endpoint answered (a
// body of any size, up to the client's response limit, is parsed there) or any other
// work that would hold the UI thread, which only ever waits. A failure of the reader
// is thrown again where the result is awaited.
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <QCoroTask>
#include <exception>
#include <optional>
#include <utility>

namespace velto {

template <class T, class Read>
QCoro::Task<T> readOffUiThread(Read read)
{
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // The work and its future are named locals: a capturing lambda as a temporary
    // inside the awaited expression is destroyed twice by this compiler.
    auto work = [read = std::move(read)]() {
        Outcome out;
        try {
            out.value.emplace(read());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(work));
    Outcome out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(*out.value);
}

} // namespace velto
