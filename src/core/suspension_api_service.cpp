/*
 * Parses appeal answers and sends the two calls a suspended account can still make, each acting as
 * the access token passed in rather than one the service holds. Both calls copy the shared
 * RestClient handle into their coroutine frame before awaiting.
 */
#include "core/suspension_api_service.h"

#include "foundation/json.h"

namespace velto {

namespace {

std::optional<QString> optionalText(const JsonReader &reader, const char *key)
{
    // A missing key yields none without consulting the reader; a present key is read by optString,
    // which decides what a value of another type means.
    return reader.has(key) ? reader.optString(key) : std::nullopt;
}

} // namespace

AppealResult AppealResult::fromResponseBody(const QByteArray &body)
{
    const Json object = body.trimmed().isEmpty() ? Json::object() : parseJsonObject(body, "appeal response");
    const JsonReader reader(object, "appeal response");
    AppealResult result;
    result.suspensionReason = optionalText(reader, "suspension_reason");
    if (reader.has("appeal_submitted_at")) {
        const Json *value = &object.at("appeal_submitted_at");
        if (value->is_string()) {
            const QString text = qs(value->get<std::string>());
            // A timestamp with milliseconds parses on the first try and one without falls back to
            // plain ISO; if neither parses, or the value is not a string, submittedAt stays absent
            // instead of failing.
            QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!at.isValid())
                at = QDateTime::fromString(text, Qt::ISODate);
            if (at.isValid())
                result.submittedAt = at;
        }
    }
    return result;
}

SuspensionApiService::SuspensionApiService(RestOptions options)
    : m_rest(std::make_shared<RestClient>(std::move(options)))
{}

QCoro::Task<std::optional<QString>> SuspensionApiService::fetchSuspensionReason(QString accessToken) const
{
    const std::shared_ptr<const RestClient> rest = m_rest; // kept alive across the wait
    const RestResponse response =
        co_await rest->get(QStringLiteral("/accounts/me/suspension"), RestClient::bearer(accessToken));
    // The body must be a JSON object, but the reason inside it is optional.
    const Json body = response.jsonObject("suspension");
    co_return optionalText(JsonReader(body, "suspension"), "suspension_reason");
}

QCoro::Task<AppealResult> SuspensionApiService::submitAppeal(QString accessToken, QString note) const
{
    HttpHeaders headers = RestClient::bearer(accessToken);
    headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    Json body = Json::object();
    body["note"] = ss(note);
    const std::shared_ptr<const RestClient> rest = m_rest;
    const RestResponse response = co_await rest->post(QStringLiteral("/accounts/me/appeal"), body, headers);
    co_return AppealResult::fromResponseBody(response.body);
}

} // namespace velto
