/*
 * Maps the service's phone-number endpoints to typed calls. Each call takes the bearer headers and
 * the client from RestService before its only suspension, then sends one request and decodes the
 * answer with the shared JSON readers. A failed request or a malformed answer ends the task with
 * that failure.
 */
#include "onboarding/numbers_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "foundation/json_list.h"

namespace velto {

TelephonyNumber TelephonyNumber::fromJson(const Json &json)
{
    const JsonReader r(json, "TelephonyNumber");
    TelephonyNumber n{r.reqString("number_id"), r.reqString("number")};
    // The results are cast to void: these reads exist only for their check, so a missing or
    // non-text value fails the entry.
    for (const char *key : {"number_type", "status", "provisioned_at"})
        (void)r.reqString(key);
    return n;
}

QCoro::Task<QList<TelephonyNumber>> NumbersApiService::listNumbers() const
{
    // Headers and client are both read before the co_await, so the request goes out with the
    // session and client as they stood when the call began.
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/numbers"), auth);
    co_return readJsonList<TelephonyNumber>(response.body, "number list", &TelephonyNumber::fromJson,
                                            JsonNullList::Fails, JsonLimits::document());
}

QCoro::Task<TelephonyNumber> NumbersApiService::provisionNumber(QString numberType) const
{
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    Json body = Json::object();
    body["number_type"] = ss(numberType);
    const RestResponse response = co_await http->post(QStringLiteral("/numbers"), body, auth);
    co_return TelephonyNumber::fromJson(response.jsonObject("TelephonyNumber"));
}

QCoro::Task<> NumbersApiService::releaseNumber(QString numberId) const
{
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    // No body is sent with the delete, and the answer is not read.
    co_await http->del(QStringLiteral("/numbers/") + pathSegment(numberId), std::nullopt, auth);
}

std::shared_ptr<NumbersApiService> buildNumbersApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options)
{
    // Each call builds a new service bound to the session that `spaces` holds for `space` at this
    // moment.
    return std::make_shared<NumbersApiService>(AuthSessionFacade(spaces.sessionFor(space)), std::move(options));
}

} // namespace velto
