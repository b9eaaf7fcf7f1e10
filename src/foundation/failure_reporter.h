#pragma once
// The one shape of a failure report: the error, its stack (may be empty) and a
// dotted lower-case tag ("area.event"). The diagnostics reporter implements it;
// tests install a recorder in its place.
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace velto {

class FailureReporter {
public:
    virtual ~FailureReporter() = default;
    // Fire and forget; never throws.
    virtual void report(std::exception_ptr error, const QString &stack, const QString &tag) = 0;
    // The same for failures that are not exceptions (the framework's own messages).
    virtual void reportText(const QString &errorType, const QString &message, const QString &stack,
                            const QString &tag) = 0;
};

// A function of the same shape, for the few classes below the container that take
// one (built from a reporter with `reportTo`).
using ReportFailure = std::function<void(std::exception_ptr error, const QString &stack, const QString &tag)>;

inline ReportFailure reportTo(std::shared_ptr<FailureReporter> reporter)
{
    return [reporter = std::move(reporter)](std::exception_ptr error, const QString &stack, const QString &tag) {
        if (reporter)
            reporter->report(error, stack, tag);
    };
}

} // namespace velto
