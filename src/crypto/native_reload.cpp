/*
 * Retries loading the native library when a screen needs it, turning any failure into a report.
 */
#include "crypto/native_reload.h"

#include "crypto/bridge/core_lib.h"
#include "foundation/clock.h"
#include "foundation/failure_reporter.h"

namespace velto {

QCoro::Task<bool> ensureNativeLibraryLoaded(std::shared_ptr<CoreLib> lib, std::shared_ptr<Clock> clock,
                                            std::chrono::milliseconds timeout,
                                            std::shared_ptr<FailureReporter> reporter, QString tag)
{
    if (lib->isInitialized())
        co_return true;
    try {
        co_await lib->initWithTimeout(*clock, timeout);
    } catch (...) {
        // Catches any thrown value; the answer is then read from the library's state, not assumed
        // false.
        reporter->report(std::current_exception(), QString(), tag);
    }
    co_return lib->isInitialized();
}

} // namespace velto
