#pragma once
// Golden tables of what the client reads off the wire. A table is one file under
// tests/snapshots/ (`name` + ".json"): a list of cases, each a name, the input as
// it arrives and the output the client made of it. The inputs are the file's own
// (a new case is a new entry without output); `read` turns one input into its
// output, a failure becoming {"error": type}.
//
// A test compares every output with the one kept. With VELTO_UPDATE_SNAPSHOTS=1 in
// the environment it writes the outputs it made into the file instead, and the
// change is reviewed as the file's diff.
#include "foundation/json.h"

#include <QString>
#include <functional>

namespace velto::test {

void checkSnapshot(const QString &name, const std::function<Json(const Json &input)> &read);

// The output of one reading: what `read` answered, or the failure's type.
Json snapshotOutput(const std::function<Json()> &read);

} // namespace velto::test
