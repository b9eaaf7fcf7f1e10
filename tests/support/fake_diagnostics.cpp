/*
 * Serves the client's diagnostic-report and app-version endpoints from a shared
 * FakeDiagnosticsState. Installation first sets a version document naming the running build as
 * both latest and minimum supported. Each route then reads that same state on every request, so
 * tests can change it between calls.
 */
#include "fake_diagnostics.h"
#include "fake_service.h"

#include "foundation/build_config.h"

namespace velto::test {

void installDiagnosticsFakeRoutes(FakeService &service)
{
    auto &st = service.state<FakeDiagnosticsState>();
    // The running build is current: a local run shows no update.
    st.versionDocument = Json{{"latest", VELTO_APP_VERSION},
                              {"min_supported", VELTO_APP_VERSION},
                              {"force", false},
                              {"download_url", "https://example.invalid/download"},
                              {"notes", nullptr}};

    // The body is recorded before the failure status is checked, so a report that is answered with
    // an error still shows up in `errorReports`.
    service.route("POST", QStringLiteral("/v1/diagnostics/error"), [&service](const FakeRequest &req) {
        auto &s = service.state<FakeDiagnosticsState>();
        const Json body = req.json();
        if (!body.is_object())
            return FakeResponse::error(422, QStringLiteral("body must be an object"));
        s.errorReports << body;
        if (s.reportFailureStatus)
            return FakeResponse::error(*s.reportFailureStatus, QStringLiteral("diagnostics unavailable"));
        return FakeResponse::empty(204);
    });

    service.route("GET", QStringLiteral("/v1/app/version"), [&service](const FakeRequest &req) {
        auto &s = service.state<FakeDiagnosticsState>();
        // Only the presence of `platform` is checked; its value never changes the answer.
        if (!req.query.hasQueryItem(QStringLiteral("platform")))
            return FakeResponse::error(422, QStringLiteral("platform is required"));
        // A raw body takes precedence over `versionDocument` and is sent byte for byte, even if it
        // is not valid JSON.
        if (s.versionRawBody)
            return FakeResponse::raw(200, *s.versionRawBody, "application/json");
        return FakeResponse::json(s.versionDocument);
    });
}

} // namespace velto::test
