#pragma once
#include <QString>
#include <exception>

namespace velto {

// One short Korean sentence for a failure shown to the user: HTTP failures by
// their kind and status, asynchronous time-outs, and a generic sentence for the rest.
QString friendlyError(std::exception_ptr error);

// Whether a failure is the device failing to reach the service at all: by kind, a
// connection that could not be made or was cut before a reply; for failures that
// carry no kind, a text that names a socket or connection failure.
bool isConnectionFailure(std::exception_ptr error);

} // namespace velto
