/*
 * Parses the service's ISO 8601 timestamps with one anchored regular expression. The date, time
 * and zone parts are then validated separately. Qt checks day and time ranges; this code checks
 * zone ranges. A missing zone yields local time, "Z" yields UTC, and a numeric zone becomes a
 * fixed offset in seconds.
 */
#include "foundation/iso_time.h"

#include <QRegularExpression>

namespace velto {

std::optional<QDateTime> parseIsoDateTime(const QString &text)
{
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction and 8 the zone. The time and
    // zone are optional, and the anchors reject any trailing text.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // QDate refuses impossible days such as 2023-02-30, and that is caught below by isValid.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Milliseconds are all a time shown here needs; further digits are dropped, not rounded.
    const QString fraction = m.captured(7);
    // The fraction is padded to three digits and then cut: "5" gives "500", which is 500 ms, and
    // "123456" gives "123".
    const int ms = fraction.isEmpty() ? 0 : fraction.leftJustified(3, QLatin1Char('0')).left(3).toInt();
    // Absent hour, minute or second fields count as zero, so a bare date becomes midnight.
    const QTime time(m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(),
                     m.captured(5).isEmpty() ? 0 : m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        const QDateTime local(date, time);
        // Qt can mark a local time invalid, for example in a daylight-saving gap, and such a time
        // reads as none.
        return local.isValid() ? std::optional<QDateTime>(local) : std::nullopt;
    }
    int offset = 0;
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        // The colon is dropped so that "+05:30", "+0530" and "+05" share one layout: sign, two
        // hour digits, then optional minutes.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // "+05:30" gives (5·60+30)·60 = 19800 seconds; "-07" gives -25200.
        offset = (hours * 60 + minutes) * 60 * (digits.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    const QDateTime at(date, time, Qt::OffsetFromUTC, offset);
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

} // namespace velto
