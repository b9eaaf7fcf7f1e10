#include "core/failure_text.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"

namespace velto {

namespace {

FailureKind kindOfServiceFailure(const ApiException &e)
{
    using K = ApiException::Kind;
    switch (e.kind()) {
    case K::ConnectTimeout:
    case K::SendTimeout:
    case K::ReceiveTimeout:
        return FailureKind::Slow; // even with a status: the answer did not come in time
    case K::BadCertificate:
    case K::ConnectionError:
        return FailureKind::Offline;
    case K::BadResponse:
    case K::Cancelled:
    case K::Unknown:
        break;
    }
    if (e.status())
        return FailureKind::Refused;
    return e.kind() == K::BadResponse ? FailureKind::Unusable : FailureKind::Offline;
}

const QString &either(const QString &word, const QString &fallback) { return word.isEmpty() ? fallback : word; }

QString refusalText(int status, const FailureWords &w)
{
    for (const auto &[code, text] : w.statuses)
        if (code == status)
            return text;
    const QString &refused = either(w.refused, w.other);
    QString word;
    switch (status) {
    case 401:
        word = either(w.unauthorized, refused);
        break;
    case 403:
        word = either(w.forbidden, refused);
        break;
    case 404:
        word = either(w.notFound, refused);
        break;
    case 409:
        word = either(w.conflict, refused);
        break;
    case 413:
        word = either(w.tooLarge, refused);
        break;
    case 429:
        word = either(w.tooMany, refused);
        break;
    default:
        word = status >= 500 ? either(w.server, refused) : refused;
    }
    return word.contains(QLatin1String("%1")) ? word.arg(status) : word;
}

QString tableText(const FailureFacts &f, const FailureWords &w)
{
    if (!f.detail.isEmpty()) {
        for (const FailureDetailText &d : w.details)
            if (d.code == f.detail && (!d.status || d.status == f.status))
                return d.text;
    }
    if (w.own != FailureOwnWords::None) {
        if (w.own == FailureOwnWords::DetailOrMessage && !f.detail.isEmpty())
            return f.detail;
        if (!f.message.isEmpty())
            return f.message;
    }
    const QString &offline = either(w.offline, w.other);
    switch (f.kind) {
    case FailureKind::Slow:
        return either(w.slow, offline);
    case FailureKind::Offline:
        return offline;
    case FailureKind::Unusable:
        return either(w.unusable, offline);
    case FailureKind::Refused:
        return f.status ? refusalText(*f.status, w) : w.other;
    case FailureKind::Waited:
        return either(w.waited, w.other);
    case FailureKind::Malformed:
        return either(w.malformed, w.other);
    case FailureKind::Other:
        break;
    }
    return w.other;
}

} // namespace

FailureFacts readFailure(std::exception_ptr error)
{
    FailureFacts f;
    if (!error)
        return f;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        f.kind = kindOfServiceFailure(e);
        f.status = e.status();
        f.detail = e.detail();
        f.message = e.message();
        f.fromService = true;
        return f;
    } catch (const TimeoutError &) {
        f.kind = FailureKind::Waited;
    } catch (const FormatError &) {
        f.kind = FailureKind::Malformed;
    } catch (...) {
    }
    f.message = errorText(error);
    return f;
}

const FailureWords &commonFailureWords()
{
    static const FailureWords words = [] {
        FailureWords w;
        w.slow = QStringLiteral("응답이 조금 늦어지고 있어요. 잠시 후 다시 시도해 주세요.");
        w.waited = w.slow;
        w.offline = QStringLiteral("연결이 불안정해요. 잠시 후 다시 시도해 주세요.");
        w.other = QStringLiteral("문제가 생겼어요. 잠시 후 다시 시도해 주세요.");
        w.unusable = w.other;
        w.unauthorized = QStringLiteral("다시 로그인이 필요해요.");
        w.forbidden = QStringLiteral("이 작업을 할 권한이 없어요.");
        w.notFound = QStringLiteral("지금은 찾을 수 없어요.");
        w.server = QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요.");
        return w;
    }();
    return words;
}

QString failureText(const FailureFacts &facts, const FailureWords &words) { return words.prefix + tableText(facts, words); }

QString failureText(std::exception_ptr error, const FailureWords &words)
{
    return failureText(readFailure(std::move(error)), words);
}

} // namespace velto
