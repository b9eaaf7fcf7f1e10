#pragma once
// The times of the staff console's records, read in one fixed set of ISO 8601
// forms and shown in local time.
#include <QDateTime>
#include <QString>
#include <optional>

namespace velto {

// Reads "YYYY-MM-DD" followed by "T" (or a space) and "HH:MM" or "HH:MM:SS", with
// an optional fraction of 1 to 9 digits and a zone of "Z" or "+HH:MM", "+HHMM",
// "+HH" (or "-"); a text without a zone is read as UTC, the service's own time, and
// a bare date as its midnight in UTC. Anything else, and dates or times out of range,
// read as none.
std::optional<QDateTime> parseStaffTime(const QString &text);

// "MM.DD HH:MM" in local time (the audit card's time).
QString formatAuditTime(const QDateTime &at);
// "YYYY.MM.DD" in local time (a grant's dates).
QString formatGrantDate(const QDateTime &at);

} // namespace velto
