#include "core/friendly_error.h"
#include "core/failure_text.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"

namespace velto {

QString friendlyError(std::exception_ptr error) { return failureText(std::move(error), commonFailureWords()); }

bool isConnectionFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        using K = ApiException::Kind;
        // No answer at all: the socket could not be opened or was cut before a reply.
        return e.kind() == K::ConnectionError || e.kind() == K::ConnectTimeout;
    } catch (...) {
    }
    const QString text = errorText(error);
    return text.contains(QLatin1String("SocketException")) || text.contains(QLatin1String("Connection"));
}

} // namespace velto
