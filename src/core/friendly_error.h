#pragma once
#include <QString>
#include <exception>

namespace velto {

// One short Korean sentence for a failure shown to the user: HTTP failures by
// their kind and status, asynchronous time-outs, and a generic sentence for the rest.
QString friendlyError(std::exception_ptr error);

} // namespace velto
