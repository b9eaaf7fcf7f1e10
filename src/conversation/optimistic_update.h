#pragma once
// A change the user makes is shown at once and sent second: `apply` changes the
// state and the view is told; `call` sends it; when the call fails and its owner is
// still there, `undo` puts back what `apply` changed and `failure` goes to the error
// strip. Answers whether the call went through.
#include "conversation/conversation_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <functional>

namespace velto {

struct OptimisticUpdate {
    std::function<void()> apply;
    std::function<QCoro::Task<>()> call;
    std::function<void()> undo;
    QString failure;
};

// `owner` owns `state` (or lives no longer than it): a call that ends after it went
// changes nothing.
QCoro::Task<bool> applyOptimistically(QPointer<QObject> owner, ConversationState &state, OptimisticUpdate update);

} // namespace velto
