#pragma once
// What the family screens compute from the records before they draw: the month
// grouping and paging of the care list, and the short texts of days and people.
#include "care/care_event.h"

#include <QList>
#include <QString>
#include <variant>

namespace velto {

// One entry of the care list: a month header (its month number) or an event.
struct CareMonthHeader {
    int month = 0;
    bool operator==(const CareMonthHeader &) const = default;
};
using CareDisplayEntry = std::variant<CareMonthHeader, CareEvent>;

// Sorted by month, then day (a stable sort: equal dates keep the service's order),
// each month led by its header, January first whatever the date.
QList<CareDisplayEntry> careDisplayEntries(const QList<CareEvent> &events);

// The care list shows this many entries at first and adds as many per "더 보기".
inline constexpr int kCarePageSize = 10;

// "이번달", "다음달" (January after December) or the month's number and "월".
QString careMonthHeaderText(int month, int currentMonth);
// "5월 8일".
QString careDateText(int month, int day);
// The reminder chip: "공유됨" for a shared event, else the preference's short label.
QString careReminderChipText(const CareEvent &event);
QString reminderShortLabel(ReminderPref pref);
// "오늘" for 0, "N일 후" up to 7, else the date.
QString careDayLabel(const CareEvent &event);
// The first eight characters of an id (the whole id when shorter).
QString shortLabel(const QString &id);
// A person as the family screens name them: the username, else the short id.
QString personLabel(const std::optional<QString> &username, const QString &accountId);

} // namespace velto
