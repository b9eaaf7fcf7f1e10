/*
 * Wraps the pacts REST endpoints and keeps the list state built on them. Each service method takes
 * the bearer headers and the client before its first suspension, awaits one request, and reads the
 * reply through the strict `fromJson` readers. The provider keeps one service per space session,
 * built over that space's login and the configured API base. `PactsListNotifier` asks the provider
 * for the current service at the start of every load, and its `acceptPact` awaits the server
 * before it refreshes. The free functions get or create the list under its container key, dispose
 * it, or invalidate it only when one already exists.
 */
#include "care/pacts_api_service.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "foundation/rest_client.h"
#include "messaging/record_reading.h"
#include "foundation/signal_wait.h"

#include <QPointer>

namespace velto {

namespace {
// The id goes through `pathSegment` before it is appended, so every pact call builds on the same
// "/pacts/" prefix and the same handling of the id.
QString pactPath(const QString &pactId) { return QStringLiteral("/pacts/") + pathSegment(pactId); }
} // namespace

PactResponse PactResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "PactResponse");
    PactResponse out;
    out.pactId = r.reqString("pact_id");
    out.status = r.reqString("status");
    // "pact_type" and "created_at" are only checked and then dropped, so a malformed value still
    // fails the parse even though the record keeps neither field.
    r.optString("pact_type");
    out.partnerAccountId = r.reqString("partner_account_id");
    r.reqString("created_at");
    out.canAccept = r.boolOr("can_accept", false);
    return out;
}

Json CreatePactRequest::toJson() const
{
    Json out = Json::object();
    out["partner_account_id"] = ss(partnerAccountId);
    out["pact_type"] = ss(pactType);
    out["allow_dnd_breakthrough"] = allowDndBreakthrough;
    out["read_receipts_mode"] = ss(readReceiptsMode);
    out["sos_enabled"] = sosEnabled;
    return out;
}

SOSResponse SOSResponse::fromJson(const Json &json)
{
    const JsonReader r(json, "SOSResponse");
    SOSResponse out;
    out.sosId = r.reqString("sos_id");
    r.reqString("pact_id");
    r.reqString("sent_at");
    // A missing or null count becomes 0.
    out.recipientsNotified = r.optNumberAsInt("recipients_notified").value_or(0);
    return out;
}

QCoro::Task<QList<PactResponse>> PactsApiService::listPacts() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // `auth` and `http` are fixed before the await, so the request uses the identity that was
    // current when the call began.
    const RestResponse response = co_await http->get(QStringLiteral("/pacts"), auth);
    co_return readJsonList<PactResponse>(response.body, "pacts", &PactResponse::fromJson);
}

QCoro::Task<PactResponse> PactsApiService::createPact(CreatePactRequest request) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = request.toJson();
    const RestResponse response = co_await http->post(QStringLiteral("/pacts"), body, auth);
    co_return PactResponse::fromJson(response.jsonObject("PactResponse"));
}

QCoro::Task<PactResponse> PactsApiService::acceptPact(QString pactId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = pactPath(pactId) + QStringLiteral("/accept");
    // `std::nullopt` sends no body; the acceptance is carried by the path alone.
    const RestResponse response = co_await http->post(path, std::nullopt, auth);
    co_return PactResponse::fromJson(response.jsonObject("PactResponse"));
}

QCoro::Task<> PactsApiService::dissolvePact(QString pactId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const QString path = pactPath(pactId);
    // The reply is not read, and the task completes once the delete has returned.
    co_await http->del(path, std::nullopt, auth);
}

QCoro::Task<SOSResponse> PactsApiService::triggerSOS(QString pactId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    Json body = Json::object();
    body["encrypted_message"] = nullptr;
    const QString path = pactPath(pactId) + QStringLiteral("/sos");
    const RestResponse response = co_await http->post(path, body, auth);
    co_return SOSResponse::fromJson(response.jsonObject("SOSResponse"));
}

std::shared_ptr<PactsApiService> pactsApiServiceProvider(AppContainer &c)
{
    // The factory runs for a given space and builds a client over that space's session.
    // `spaceScoped` under this key decides when a new client is built.
    return spaceScoped(c, pactsApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return std::make_shared<PactsApiService>(AuthSessionFacade(spaces.sessionFor(space)),
                                                 standardRestOptions(c.settings().apiBase()));
    });
}

PactsListNotifier::PactsListNotifier(AppContainer &c)
    : AsyncProvider<QList<PactResponse>>([container = &c]() -> QCoro::Task<QList<PactResponse>> {
          // The client current when a load starts; a space switch alone loads nothing.
          const auto api = pactsApiServiceProvider(*container);
          co_return co_await api->listPacts();
      }),
      m_container(&c)
{}

QCoro::Task<> PactsListNotifier::refresh()
{
    QPointer<PactsListNotifier> self(this);
    reload();
    if (self)
        co_await self->settled();
}

QCoro::Task<PactResponse> PactsListNotifier::acceptPact(QString pactId)
{
    QPointer<PactsListNotifier> self(this);
    const auto api = pactsApiServiceProvider(*m_container);
    // If the accept throws, the exception leaves here and the refresh is never reached.
    const PactResponse accepted = co_await api->acceptPact(std::move(pactId));
    // `self` guards against the notifier being destroyed during the request; the accepted record
    // is returned even then.
    if (self)
        co_await self->refresh();
    co_return accepted;
}

PactsListNotifier &pactsListProvider(AppContainer &c)
{
    // The first call creates the notifier, and later calls return the one stored under the key.
    return *c.get(pactsListProviderKey, [&c] { return std::make_shared<PactsListNotifier>(c); });
}

void disposePactsListProvider(AppContainer &c) { c.dispose(pactsListProviderKey); }

void invalidatePactsList(AppContainer &c)
{
    // `peek` creates nothing, so only a list that already exists is told to load again.
    if (const auto list = c.peek(pactsListProviderKey))
        list->invalidate();
}

} // namespace velto
