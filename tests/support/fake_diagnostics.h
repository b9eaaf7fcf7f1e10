#pragma once
// Diagnostics and version endpoints of the fake service:
//   POST /v1/diagnostics/error   records each body; answers 204, or `reportFailureStatus`
//   GET  /v1/app/version         answers `versionDocument` (or `versionRawBody` as it is)
#include "foundation/json.h"

#include <QByteArray>
#include <QList>
#include <optional>

namespace velto::test {

struct FakeDiagnosticsState {
    QList<Json> errorReports;                 // parsed bodies of the diagnostic records, in arrival order
    std::optional<int> reportFailureStatus;   // while set, every record is answered with this status
    Json versionDocument;                     // the version answer; a default is set at installation
    std::optional<QByteArray> versionRawBody; // while set, sent as the version answer instead
};

} // namespace velto::test
