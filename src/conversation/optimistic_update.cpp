/*
 * Runs one optimistic change: `apply` and `notify` happen before `call` is awaited, and a thrown
 * failure is undone and reported only while `owner` still exists.
 */
#include "conversation/optimistic_update.h"

namespace velto {

QCoro::Task<bool> applyOptimistically(QPointer<QObject> owner, ConversationState &state, OptimisticUpdate update)
{
    update.apply();
    state.notify();
    try {
        co_await update.call();
        co_return true;
    } catch (...) {
        if (!owner)
            co_return false;
        update.undo();
        state.setError(update.failure);
        co_return false;
    }
}

} // namespace velto
