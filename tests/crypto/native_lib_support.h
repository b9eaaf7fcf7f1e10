#pragma once
// Loading the real native library in tests, and a recorder of what crosses its
// entry points.
#include "crypto/bridge/core_lib.h"
#include "run_task.h"

#include <QCoreApplication>
#include <QDir>
#include <cstring>
#include <mutex>
#include <vector>

namespace velto::test {

// The built library's directory: VELTO_CRYPTO_LIB_DIR (set by ctest), else the
// build tree next to the test executable.
inline QString nativeLibDir()
{
    const QString env = qEnvironmentVariable("VELTO_CRYPTO_LIB_DIR");
    if (!env.isEmpty())
        return env;
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../native")).absolutePath();
}

// Initialises the process-wide binding once (other tests may have done it).
inline void ensureCoreLibInstance()
{
    if (CoreLib::instance().isInitialized())
        return;
    qputenv("VELTO_CRYPTO_LIB_DIR", nativeLibDir().toUtf8());
    runTask(initCoreLib());
}

// The process-wide binding, initialised, as the services take it (not owned).
inline std::shared_ptr<CoreLib> processCoreLib()
{
    ensureCoreLibInstance();
    return std::shared_ptr<CoreLib>(&CoreLib::instance(), [](CoreLib *) {});
}

// Records dispatched calls and session count traffic of every CoreLib built with
// `options()`; everything still goes to the real library.
struct NativeRecorder {
    struct Call {
        int32_t functionId;
        QByteArray args;
    };
    static inline VeltoDispatchFn realDispatch = nullptr;
    static inline void (*realRetain)(void *) = nullptr;
    static inline void (*realRelease)(void *) = nullptr;
    static inline std::vector<Call> calls;
    static inline int retains = 0;
    static inline int releases = 0;
    static inline void *lastRetained = nullptr;
    // Calls may come from any thread (direct channels dispatch from workers).
    static inline std::mutex mutex;

    static void reset()
    {
        const std::lock_guard lock(mutex);
        calls.clear();
        retains = releases = 0;
    }
    static int countOf(int32_t functionId)
    {
        const std::lock_guard lock(mutex);
        int n = 0;
        for (const auto &c : calls)
            n += c.functionId == functionId;
        return n;
    }

    static void dispatch(int32_t id, int64_t port, uint8_t *buf, int32_t cap, int32_t len)
    {
        if (id != VELTO_FN_RELEASE_BUFFER) {
            const std::lock_guard lock(mutex);
            calls.push_back({id, QByteArray(reinterpret_cast<const char *>(buf), len)});
        }
        realDispatch(id, port, buf, cap, len);
    }
    static void retain(void *p)
    {
        {
            const std::lock_guard lock(mutex);
            ++retains;
            lastRetained = p;
        }
        realRetain(p);
    }
    static void release(void *p)
    {
        {
            const std::lock_guard lock(mutex);
            ++releases;
        }
        realRelease(p);
    }

    static CoreLib::Options options()
    {
        CoreLib::Options o;
        o.searchDirs = QStringList{nativeLibDir()};
        o.interpose = [](const char *name, void *resolved) -> void * {
            if (std::strcmp(name, "velto_ffi_dispatch") == 0) {
                realDispatch = reinterpret_cast<VeltoDispatchFn>(resolved);
                return reinterpret_cast<void *>(&NativeRecorder::dispatch);
            }
            if (std::strcmp(name, "velto_ffi_session_retain") == 0) {
                realRetain = reinterpret_cast<void (*)(void *)>(resolved);
                return reinterpret_cast<void *>(&NativeRecorder::retain);
            }
            if (std::strcmp(name, "velto_ffi_session_release") == 0) {
                realRelease = reinterpret_cast<void (*)(void *)>(resolved);
                return reinterpret_cast<void *>(&NativeRecorder::release);
            }
            return resolved;
        };
        return o;
    }
};

} // namespace velto::test
