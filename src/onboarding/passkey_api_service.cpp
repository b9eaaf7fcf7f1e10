/*
 * Asks the service for passkey sign-in options for an account and returns the answer's JSON
 * object; the request sends no bearer header.
 */
#include "onboarding/passkey_api_service.h"

namespace velto {

PasskeyApiService::PasskeyApiService(RestOptions options) : m_client(std::make_shared<RestClient>(std::move(options)))
{}

QCoro::Task<Json> PasskeyApiService::authOptions(QString accountId) const
{
    // The local copy keeps the client alive across the suspension, even if the service object is
    // gone when the request resumes.
    const std::shared_ptr<const RestClient> client = m_client;
    Json body = Json::object();
    body["account_id"] = ss(accountId);
    const RestResponse response = co_await client->post(QStringLiteral("/passkey/auth/options"), body);
    co_return response.jsonObject("passkey options");
}

} // namespace velto
