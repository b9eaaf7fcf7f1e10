/*
 * Turns a failure into one sentence for the user in two steps: readFailure reduces an exception to
 * FailureFacts, then failureText picks the area's word for those facts and puts the prefix before
 * it. tableText tries a matching detail code first, then the failure's own words when the area
 * asks for them, then a word by kind. Refused statuses are resolved by refusalText, and an empty
 * word falls back along the chain that FailureWords describes.
 */
#include "core/failure_text.h"
#include "foundation/api_exception.h"
#include "foundation/errors.h"

namespace velto {

namespace {

// Time-outs are Slow, and certificate or connection errors are Offline, whatever the status. The
// remaining kinds are Refused when they carry a status; without one, a bad response is Unusable
// and anything else is Offline.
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

// The area's own status list wins, then the named common statuses, then server for 500 and above,
// then refused, then other. For example, 503 uses server if it is set; otherwise "error %1" as
// refused becomes "error 503".
QString refusalText(int status, const FailureWords &w)
{
    for (const auto &[code, text] : w.statuses)
        if (code == status)
            return text;
    static constexpr std::pair<int, QString FailureWords::*> kNamed[] = {
        {401, &FailureWords::unauthorized}, {403, &FailureWords::forbidden}, {404, &FailureWords::notFound},
        {409, &FailureWords::conflict},     {413, &FailureWords::tooLarge},  {429, &FailureWords::tooMany},
    };
    QString word;
    for (const auto &[code, member] : kNamed)
        if (code == status)
            word = w.*member;
    if (word.isEmpty() && status >= 500)
        word = w.server;
    if (word.isEmpty())
        word = either(w.refused, w.other);
    return word.contains(QLatin1String("%1")) ? word.arg(status) : word;
}

QString tableText(const FailureFacts &f, const FailureWords &w)
{
    if (!f.detail.isEmpty()) {
        // A detail entry without a status matches any status; an entry with a status matches only
        // that status.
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
        // A Refused fact without a status falls back to other.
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
    // A null error gives the default facts: kind Other, no status and empty texts.
    if (!error)
        return f;
    // Service failures return early with the transport's message. Other errors take the error's
    // text, with the kind set for time-outs and format errors and left as Other for anything else.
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
    static const QString slow = QStringLiteral("응답이 조금 늦어지고 있어요. 잠시 후 다시 시도해 주세요.");
    static const QString generic = QStringLiteral("문제가 생겼어요. 잠시 후 다시 시도해 주세요.");
    static const FailureWords words{
        .slow = slow,
        .offline = QStringLiteral("연결이 불안정해요. 잠시 후 다시 시도해 주세요."),
        .unusable = generic,
        .waited = slow,
        .other = generic,
        .unauthorized = QStringLiteral("다시 로그인이 필요해요."),
        .forbidden = QStringLiteral("이 작업을 할 권한이 없어요."),
        .notFound = QStringLiteral("지금은 찾을 수 없어요."),
        .server = QStringLiteral("잠시 문제가 생겼어요. 곧 해결할게요."),
    };
    return words;
}

QString failureText(const FailureFacts &facts, const FailureWords &words)
{
    return words.prefix + tableText(facts, words);
}

QString failureText(std::exception_ptr error, const FailureWords &words)
{
    return failureText(readFailure(std::move(error)), words);
}

} // namespace velto
