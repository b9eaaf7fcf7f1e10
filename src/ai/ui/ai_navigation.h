#pragma once
// Pushing an assistant screen and waiting until the user has come back from it, so
// the screen that pushed it can read its stores again.
#include <QString>
#include <QCoroTask>

namespace velto {

class NavigatorModel;

// Pushes `location` and completes once the page it opened has left every stack (or
// at once when the push opened no page, or the navigator goes).
QCoro::Task<> pushAndWaitForReturn(NavigatorModel *nav, QString location);

} // namespace velto
