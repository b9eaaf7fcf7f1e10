#pragma once
// Reads what an outside endpoint answered on a worker thread: a body of any size
// (the client takes up to its response limit) is parsed there, so the UI thread only
// ever waits. A failure of the reader is thrown again where the result is awaited.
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
    // inside the awaited expression is destroyed twice by some compilers.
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
