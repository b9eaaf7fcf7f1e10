#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>
#include <exception>
#include <functional>

namespace velto {

// Where failures go that nobody awaits: start-up installs the diagnostics reporter
// here ("zone.uncaught" for detached coroutines and event handlers).
using UncaughtHandler = std::function<void(std::exception_ptr, const QString &tag)>;
void setUncaughtHandler(UncaughtHandler handler);
void reportUncaught(std::exception_ptr error, const QString &tag = QStringLiteral("zone.uncaught"));

// Runs a coroutine to completion without awaiting it; a failure is reported, never lost.
void detach(QCoro::Task<> task, QString tag = QStringLiteral("zone.uncaught"));

// Starts a coroutine for a widget or service. The coroutine should keep a
// QPointer to its owner and check it after every co_await; `alive` is a small
// helper for that.
template <class Obj>
inline bool alive(const QPointer<Obj> &guard)
{
    return !guard.isNull();
}

} // namespace velto
