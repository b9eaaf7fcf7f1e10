/*
 * Parses the published configuration and fetches it: `fetchAppConfig` builds a client from
 * `appConfigRestOptions`, GETs the document and hands its object to `AppConfig::fromJson`.
 */
#include "core/app_config.h"

namespace velto {

AppConfig AppConfig::fromJson(const Json &json)
{
    const JsonReader r(json, "AppConfig");
    // A missing flag reads as true, the same as the field's default.
    return AppConfig{r.boolOr("match_video_mode_enabled", true)};
}

RestOptions appConfigRestOptions(const QString &apiBase)
{
    RestOptions options;
    options.baseUrl = apiBase;
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 8000;
    options.defaultHeaders = {};
    return options;
}

QCoro::Task<AppConfig> fetchAppConfig(QString apiBase)
{
    const RestClient client(appConfigRestOptions(apiBase));
    const RestResponse response = co_await client.get(QStringLiteral("/app/config"));
    co_return AppConfig::fromJson(response.jsonObject("AppConfig"));
}

} // namespace velto
