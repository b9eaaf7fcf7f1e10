#pragma once
// What the benchmarks of the native library share: driving a task to completion on
// this thread's event loop, and loading the library that the tree built.
#include "foundation/errors.h"
#include "crypto/bridge/core_lib.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QEventLoop>
#include <QCoroTask>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

namespace velto::bench {

// The resident memory of this process in KB (0 where it cannot be read).
inline long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

// Drives a task to completion on this thread's event loop.
template <class T>
T await(QCoro::Task<T> task)
{
    struct Slot {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    } slot;
    [](QCoro::Task<T> t, Slot &s) -> QCoro::Task<> {
        try {
            s.value = co_await std::move(t);
        } catch (...) {
            s.error = std::current_exception();
        }
        s.done = true;
    }(std::move(task), slot);
    while (!slot.done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (slot.error)
        std::rethrow_exception(slot.error);
    return std::move(*slot.value);
}

inline void awaitVoid(QCoro::Task<> task)
{
    await([](QCoro::Task<> t) -> QCoro::Task<int> {
        co_await std::move(t);
        co_return 0;
    }(std::move(task)));
}

// Loads the native library from VELTO_CRYPTO_LIB_DIR, else from ../native next to
// the benchmark (the build tree's layout). False, with the reason printed, when it
// does not load.
inline bool loadBuiltNativeLibrary()
{
    if (qEnvironmentVariableIsEmpty("VELTO_CRYPTO_LIB_DIR"))
        qputenv("VELTO_CRYPTO_LIB_DIR",
                QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../native")).absolutePath().toUtf8());
    try {
        awaitVoid(initCoreLib());
        return true;
    } catch (...) {
        std::fprintf(stderr, "native library: %s\n", qPrintable(errorText(std::current_exception())));
        return false;
    }
}

} // namespace velto::bench
