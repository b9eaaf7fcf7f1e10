#include "core/friendly_error.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"

namespace velto {

namespace {
const char16_t *const kSlow = u"응답이 조금 늦어지고 있어요. 잠시 후 다시 시도해 주세요.";
const char16_t *const kUnstable = u"연결이 불안정해요. 잠시 후 다시 시도해 주세요.";
const char16_t *const kGeneric = u"문제가 생겼어요. 잠시 후 다시 시도해 주세요.";
const char16_t *const kLoginAgain = u"다시 로그인이 필요해요.";
const char16_t *const kForbidden = u"이 작업을 할 권한이 없어요.";
const char16_t *const kNotFound = u"지금은 찾을 수 없어요.";
const char16_t *const kServer = u"잠시 문제가 생겼어요. 곧 해결할게요.";

QString text(const char16_t *s) { return QString::fromUtf16(s); }

QString forApiException(const ApiException &e)
{
    using K = ApiException::Kind;
    switch (e.kind()) {
    case K::ConnectTimeout:
    case K::SendTimeout:
    case K::ReceiveTimeout:
        return text(kSlow);
    case K::BadCertificate:
    case K::ConnectionError:
        return text(kUnstable);
    case K::BadResponse:
    case K::Cancelled:
    case K::Unknown:
        break;
    }
    if (!e.status())
        return text(e.kind() == K::BadResponse ? kGeneric : kUnstable);
    const int status = *e.status();
    if (status == 401)
        return text(kLoginAgain);
    if (status == 403)
        return text(kForbidden);
    if (status == 404)
        return text(kNotFound);
    if (status >= 500)
        return text(kServer);
    return text(kGeneric);
}
} // namespace

QString friendlyError(std::exception_ptr error)
{
    if (!error)
        return text(kGeneric);
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return forApiException(e);
    } catch (const TimeoutError &) {
        return text(kSlow);
    } catch (...) {
        return text(kGeneric);
    }
}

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
