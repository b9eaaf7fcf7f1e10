#pragma once
// Loading the native crypto library again where a screen needs it after start-up
// could not load it: the screens ask here and never reach into the bridge.
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <memory>

namespace velto {

class Clock;
class CoreLib;
class FailureReporter;

// Whether `lib` is loaded, trying once more within `timeout` on `clock` when it is
// not; a failed attempt is reported under `tag` and answers false.
QCoro::Task<bool> ensureNativeLibraryLoaded(std::shared_ptr<CoreLib> lib, std::shared_ptr<Clock> clock,
                                            std::chrono::milliseconds timeout,
                                            std::shared_ptr<FailureReporter> reporter, QString tag);

} // namespace velto
