#pragma once
// The times of the staff console's records, read in one fixed set of ISO 8601
// forms and shown in local time.
#include <QDateTime>
#include <QString>
#include <optional>

namespace velto {

// The instant `parseIsoDateTime` reads (the forms the marketplace reads too; a time
// without a zone is local time, a bare date its local midnight), held in UTC.
std::optional<QDateTime> parseStaffTime(const QString &text);

// "MM.DD HH:MM" in local time (the audit card's time).
QString formatAuditTime(const QDateTime &at);
// "YYYY.MM.DD" in local time (a grant's dates).
QString formatGrantDate(const QDateTime &at);

} // namespace velto
