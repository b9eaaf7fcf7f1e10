/*
 * Calls the recovery-key endpoints with the login's bearer token and turns their answers into
 * values or typed exceptions. Both calls go through `post`, which refuses an empty token before
 * any request and sends the key as {"recovery_key"}. The options from `recoveryRestOptions` hand
 * every status below 500 back as a response, so `setRecovery` and `verifyRecovery` check the
 * status themselves. `verifyRecovery` reads the lock time of a 423 through `parseRetryAfter`.
 */
#include "onboarding/recovery_api_service.h"

#include "core/space_session_service.h"
#include "foundation/api_exception.h"

namespace velto {

namespace {

// Far beyond any real lock-out, and small enough that no arithmetic on it overflows.
constexpr qint64 kMaxRetryAfterSeconds = qint64(1) << 40;

ApiException badResponse(const char *path, const RestResponse &response)
{
    return ApiException(ApiException::Kind::BadResponse, response.status, response.body,
                        QStringLiteral("POST %1 answered %2").arg(QLatin1String(path)).arg(response.status));
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

} // namespace

qint64 RecoveryLockedException::minutesRemaining() const
{
    // A negative wait is clamped to 0, and the result is rounded up with a floor of 1. For
    // example, 0 s gives 1, 61 s gives (61+59)/60 = 2, and 120 s gives 179/60 = 2.
    const qint64 seconds = qMax<qint64>(0, m_retryAfter.count());
    return qMax<qint64>(1, (seconds + 59) / 60);
}

std::chrono::seconds parseRetryAfter(const std::optional<QByteArray> &header)
{
    if (!header)
        return std::chrono::seconds(0);
    const QByteArray text = header->trimmed();
    if (text.isEmpty())
        return std::chrono::seconds(0);
    qint64 seconds = 0;
    for (char ch : text) {
        // " 30 " trims to 30, while "+5", "-5" and "12a" all give 0.
        if (ch < '0' || ch > '9')
            return std::chrono::seconds(0); // not a decimal number of seconds (a sign included)
        // Capping at 2^40 on every step keeps `seconds * 10 + 9` far below the qint64 limit. A
        // twenty-digit value therefore stays at the cap instead of wrapping.
        seconds = qMin(kMaxRetryAfterSeconds, seconds * 10 + (ch - '0'));
    }
    return std::chrono::seconds(seconds);
}

RestOptions recoveryRestOptions(const QString &baseUrl)
{
    RestOptions options;
    options.baseUrl = baseUrl;
    // 400, 401 and 423 come back as responses instead of being raised, so `verifyRecovery` can map
    // them to its own exceptions.
    options.statusIsResponse = [](int status) { return status < 500; };
    return options;
}

RecoveryApiService::RecoveryApiService(QString accessToken, RestOptions options)
    : m_accessToken(std::move(accessToken)), m_client(std::make_shared<RestClient>(std::move(options)))
{}

QCoro::Task<RestResponse> RecoveryApiService::post(QString path, QString key) const
{
    // The token is checked on each call, not in the constructor, so building a service with an
    // empty token succeeds and only its requests throw.
    if (m_accessToken.isEmpty())
        throw StateError(QStringLiteral("No access token — not authenticated"));
    const HttpHeaders auth = RestClient::bearer(m_accessToken);
    const std::shared_ptr<const RestClient> client = m_client;
    Json body = Json::object();
    body["recovery_key"] = ss(key);
    co_return co_await client->post(path, body, auth);
}

QCoro::Task<QString> RecoveryApiService::setRecovery(QString key) const
{
    const RestResponse response = co_await post(QStringLiteral("/recovery/set"), std::move(key));
    if (!isSuccess(response.status))
        throw badResponse("/recovery/set", response);
    // An empty or JSON-null success body gives the empty text rather than an error.
    if (response.body.trimmed().isEmpty())
        co_return QString();
    const Json answer = parseJson(response.body);
    if (answer.is_null())
        co_return QString();
    co_return JsonReader(answer, "recovery set").stringOr("recovery_key_created_at", QString());
}

QCoro::Task<bool> RecoveryApiService::verifyRecovery(QString key) const
{
    const RestResponse response = co_await post(QStringLiteral("/recovery/verify"), std::move(key));
    if (isSuccess(response.status)) {
        // A success whose body is empty, null or has no "verified" field counts as not matched.
        if (response.body.trimmed().isEmpty())
            co_return false;
        const Json answer = parseJson(response.body);
        if (answer.is_null())
            co_return false;
        co_return JsonReader(answer, "recovery verify").boolOr("verified", false);
    }
    if (response.status == 400) {
        const ApiException failure = badResponse("/recovery/verify", response);
        // A 400 with any other detail is raised as the bad-response ApiException.
        if (failure.detail() == QLatin1String("recovery_key_not_set"))
            throw RecoveryNotSetException();
        throw failure;
    }
    if (response.status == 401)
        throw RecoveryMismatchException();
    // A missing or malformed retry-after header gives 0 s, which `minutesRemaining` still shows as
    // 1 minute.
    if (response.status == 423)
        throw RecoveryLockedException(parseRetryAfter(response.header("retry-after")));
    throw badResponse("/recovery/verify", response);
}

std::shared_ptr<RecoveryApiService> buildRecoveryApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                            RestOptions options)
{
    const std::optional<AuthSession> session = spaces.sessionFor(space);
    // Both a space without a login and a login with an empty token fail here, before any request
    // is made.
    if (!session || session->accessToken.isEmpty())
        throw StateError(QStringLiteral("No active session — recoveryApiServiceProvider requires authentication"));
    return std::make_shared<RecoveryApiService>(session->accessToken, std::move(options));
}

} // namespace velto
