/*
 * Holds one process-wide handler for failures nobody awaits and reports through it, or through a
 * warning log when none is set; detach wraps a task in a coroutine that routes its exception
 * there.
 */
#include "foundation/task_helper.h"
#include "foundation/errors.h"

#include <QDebug>

namespace velto {
namespace {
UncaughtHandler &handlerSlot()
{
    static UncaughtHandler h;
    return h;
}
} // namespace

void setUncaughtHandler(UncaughtHandler handler) { handlerSlot() = std::move(handler); }

void reportUncaught(std::exception_ptr error, const QString &tag)
{
    if (auto &h = handlerSlot()) {
        try {
            // A throwing handler is ignored, so reporting never throws.
            h(error, tag);
        } catch (...) {
        }
        return;
    }
    qWarning().noquote() << "[Uncaught]" << tag << errorText(error);
}

void detach(QCoro::Task<> task, QString tag)
{
    [](QCoro::Task<> t, QString tg) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            reportUncaught(std::current_exception(), tg);
        }
    }(std::move(task), std::move(tag));
}

} // namespace velto
