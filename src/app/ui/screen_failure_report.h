#pragma once
#include <QString>
#include <exception>
#include <functional>

namespace velto {

// Where a screen sends the failures it reports: the function its creator gave
// (tests pass one), else the diagnostics reporter. Screens keep a copy, so that a
// failure that arrives after the screen closed is still reported.
using ScreenReportFn = std::function<void(std::exception_ptr, const QString &tag)>;

void reportScreenFailure(const ScreenReportFn &fn, std::exception_ptr error, const QString &tag);

} // namespace velto
