/*
 * Calls the consent endpoints with the service's bearer header and client, taking both before the
 * request goes out. One call reads the consent state and parses it; the other posts a consent
 * record.
 */
#include "work/work_consent_api_service.h"

namespace velto {

QCoro::Task<ConsentState> WorkConsentApiService::getConsentState() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/work/consent/state"), auth);
    // The body is read as a JSON object and turned into a ConsentState.
    co_return ConsentState::fromJson(response.jsonObject("ConsentState"));
}

QCoro::Task<> WorkConsentApiService::recordConsent(QString consentType, QString action) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const Json body = consentBody(consentType, action);
    // The response is awaited but discarded.
    co_await http->post(QStringLiteral("/work/consent"), body, auth);
}

} // namespace velto
