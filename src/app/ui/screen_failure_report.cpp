/*
 * Sends a screen failure to the caller's report function when one is set, otherwise to the shared
 * diagnostics reporter.
 */
#include "app/ui/screen_failure_report.h"

#include "core/error_reporter.h"

namespace velto {

void reportScreenFailure(const ScreenReportFn &fn, std::exception_ptr error, const QString &tag)
{
    if (fn)
        fn(error, tag);
    else
        ErrorReporter::instance().report(error, QString(), tag);
}

} // namespace velto
