#include "admin/admin_time.h"

#include "foundation/iso_time.h"

namespace velto {

std::optional<QDateTime> parseStaffTime(const QString &text)
{
    const std::optional<QDateTime> at = parseIsoDateTime(text);
    return at ? std::optional<QDateTime>(at->toUTC()) : std::nullopt;
}

QString formatAuditTime(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("MM.dd HH:mm")); }

QString formatGrantDate(const QDateTime &at) { return at.toLocalTime().toString(QStringLiteral("yyyy.MM.dd")); }

} // namespace velto
