/*
 * Implements the pool's REST calls on one RestClient set up with the service's base URL and fixed
 * timeouts. Each call builds its JSON body with a plain helper, obtains a bearer header from the
 * life login's current session, sends the request, and parses replies that carry data into match
 * records. Most calls go through the shared post helper, while the filters update uses PUT and the
 * age-verdict nonce uses GET directly.
 */
#include "calls/match_api_service.h"

#include "core/auth_service.h"
#include "foundation/errors.h"

namespace velto {

namespace {

RestOptions matchRestOptions(const QString &apiBase)
{
    // Connect and receive timeouts come from the service's constants: 10 s to connect, 15 s to
    // receive.
    RestOptions o;
    o.baseUrl = apiBase;
    o.connectTimeoutMs = MatchApiService::kConnectTimeoutMs;
    o.receiveTimeoutMs = MatchApiService::kReceiveTimeoutMs;
    return o;
}

// Parses the reply body as a JSON object, passing `what` along as the record's name.
Json objectReply(const RestResponse &response, const char *what) { return parseJsonObject(response.body, what); }

// Bodies are built outside the coroutines: brace-initialised JSON inside one trips this compiler.
Json matchIdBody(const QString &matchId)
{
    Json j = Json::object();
    j["match_id"] = ss(matchId);
    return j;
}

// With mode "video" and default filters this yields {"mode": "video", "filters":
// {"allow_adult_content": false}}, since the filters' JSON always carries the adult flag.
Json entryBody(const QString &mode, const MatchFilters &filters)
{
    Json j = Json::object();
    j["mode"] = ss(mode);
    const Json f = filters.toJson();
    if (!f.empty())
        j["filters"] = f;
    return j;
}

Json reportBody(const QString &matchId, const QString &reason, const std::optional<QString> &evidence)
{
    Json j = matchIdBody(matchId);
    j["reason"] = ss(reason);
    // An evidence text that is absent or empty leaves "evidence_blob" out, so report("m", "spam",
    // "") sends only match_id and reason.
    if (evidence && !evidence->isEmpty())
        j["evidence_blob"] = ss(*evidence);
    return j;
}

Json verdictBody(const QString &nonce, const QString &band, int bucket, const QString &modelVersion,
                 const QString &signature)
{
    Json j = Json::object();
    j["nonce"] = ss(nonce);
    j["band"] = ss(band);
    j["confidence_bucket"] = bucket;
    j["model_version"] = ss(modelVersion);
    j["signature"] = ss(signature);
    return j;
}

} // namespace

MatchApiService::MatchApiService(std::shared_ptr<AuthService> lifeAuth, QString apiBase)
    : m_auth(std::move(lifeAuth)), m_client(std::make_shared<RestClient>(matchRestOptions(apiBase)))
{}

HttpHeaders MatchApiService::bearer() const
{
    // A missing session and a session with an empty access token both fail the same way, before
    // any request is built.
    const auto &session = m_auth->currentSession();
    if (!session || session->accessToken.isEmpty())
        throw StateError(QStringLiteral("No access token"));
    return RestClient::bearer(session->accessToken);
}

QCoro::Task<RestResponse> MatchApiService::post(QString path, std::optional<Json> body) const
{
    // The header is taken before the request, so a missing token fails the task without anything
    // being sent.
    const HttpHeaders headers = bearer();
    // The local shared_ptr keeps the client alive across the suspension even if the service is
    // destroyed while the request waits.
    const std::shared_ptr<const RestClient> client = m_client;
    co_return co_await client->post(std::move(path), std::move(body), headers);
}

QCoro::Task<TurnCredential> MatchApiService::turnCredential() const
{
    QString path = QStringLiteral("/match/turn-credential");
    std::optional<Json> body;
    const RestResponse r = co_await post(std::move(path), std::move(body));
    co_return TurnCredential::fromJson(objectReply(r, "TurnCredential"));
}

QCoro::Task<std::optional<QString>> MatchApiService::enter(QString mode, MatchFilters filters) const
{
    QString path = QStringLiteral("/match/enter");
    std::optional<Json> body = entryBody(mode, filters);
    const RestResponse r = co_await post(std::move(path), std::move(body));
    // A body of only whitespace counts as empty and yields no status instead of a parse failure.
    if (r.body.trimmed().isEmpty())
        co_return std::nullopt;
    const Json reply = objectReply(r, "match entry");
    const JsonReader reader(reply, "match entry");
    co_return reader.optString("status");
}

QCoro::Task<> MatchApiService::putFilters(MatchFilters filters) const
{
    const HttpHeaders headers = bearer();
    const std::shared_ptr<const RestClient> client = m_client;
    QString path = QStringLiteral("/match/filters");
    std::optional<Json> body = filters.toJson();
    co_await client->put(std::move(path), std::move(body), headers);
}

QCoro::Task<> MatchApiService::skip(QString matchId) const
{
    QString path = QStringLiteral("/match/skip");
    std::optional<Json> body = matchIdBody(matchId);
    co_await post(std::move(path), std::move(body));
}

QCoro::Task<> MatchApiService::report(QString matchId, QString reason, std::optional<QString> evidence) const
{
    QString path = QStringLiteral("/match/report");
    std::optional<Json> body = reportBody(matchId, reason, evidence);
    co_await post(std::move(path), std::move(body));
}

QCoro::Task<> MatchApiService::block(QString matchId) const
{
    QString path = QStringLiteral("/match/block");
    std::optional<Json> body = matchIdBody(matchId);
    co_await post(std::move(path), std::move(body));
}

QCoro::Task<> MatchApiService::leave(std::optional<QString> matchId) const
{
    QString path = QStringLiteral("/match/leave");
    // Without a match id the body is an empty JSON object rather than no body.
    std::optional<Json> body = matchId ? matchIdBody(*matchId) : Json::object();
    co_await post(std::move(path), std::move(body));
}

QCoro::Task<QString> MatchApiService::ageVerdictNonce() const
{
    const HttpHeaders headers = bearer();
    const std::shared_ptr<const RestClient> client = m_client;
    QString path = QStringLiteral("/match/age-verdict/nonce");
    const RestResponse r = co_await client->get(std::move(path), headers);
    const Json reply = objectReply(r, "age verdict nonce");
    co_return JsonReader(reply, "age verdict nonce").reqString("nonce");
}

QCoro::Task<AgeVerdictResult> MatchApiService::postAgeVerdict(QString nonce, QString band, int confidenceBucket,
                                                              QString modelVersion, QString signature) const
{
    QString path = QStringLiteral("/match/age-verdict");
    std::optional<Json> body = verdictBody(nonce, band, confidenceBucket, modelVersion, signature);
    const RestResponse r = co_await post(std::move(path), std::move(body));
    co_return AgeVerdictResult::fromJson(objectReply(r, "AgeVerdictResult"));
}

} // namespace velto
