#pragma once
// Times the service writes, read once for every area that shows them.
#include <QDateTime>
#include <QString>
#include <optional>

namespace velto {

// The instant of an ISO 8601 text in one of the forms the service writes:
// "YYYY-MM-DD", alone or followed by "T" (or a space) and "HH:MM" or "HH:MM:SS"
// with an optional fraction of 1 to 9 digits (milliseconds kept, further digits
// dropped), then "Z", "±HH:MM", "±HHMM", "±HH" or nothing. A text without a zone is
// this device's local time, and a bare date its local midnight. Anything else (week
// or ordinal dates, fields out of range, trailing text) reads as none.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

} // namespace velto
