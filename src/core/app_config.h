#pragma once
#include "foundation/async_value.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"

#include <QString>
#include <QCoroTask>

namespace velto {

// The document the service publishes for every client.
struct AppConfig {
    bool matchVideoModeEnabled = true;

    bool operator==(const AppConfig &) const = default;
    static AppConfig fromJson(const Json &json);
};

// The configuration's own client: 5 s to connect, 8 s to receive, no default
// headers and no bearer.
RestOptions appConfigRestOptions(const QString &apiBase);

// The computation of `appConfigProvider`: GET "/app/config". A failed request, a
// missing body or a document that is not a JSON object fails; nothing retries.
QCoro::Task<AppConfig> fetchAppConfig(QString apiBase);

// Video matching shows only once the document has loaded and says so; while
// loading and after a failure it stays hidden.
inline bool videoMatchingEnabled(const AsyncValue<AppConfig> &config)
{
    return config.hasValue() && config.value->matchVideoModeEnabled;
}

} // namespace velto
