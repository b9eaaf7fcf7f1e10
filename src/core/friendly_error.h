#pragma once
#include <QString>
#include <exception>

namespace velto {

// One short Korean sentence for a failure shown to the user, in the common words
// (`commonFailureWords`, core/failure_text.h).
QString friendlyError(std::exception_ptr error);

// Whether a failure is the device failing to reach the service at all: by kind, a
// connection that could not be made or was cut before a reply; for failures that
// carry no kind, a text that names a socket or connection failure.
bool isConnectionFailure(std::exception_ptr error);

} // namespace velto
