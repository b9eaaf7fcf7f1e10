/*
 * Turns care records into what the care list and upcoming cards draw, using the texts of
 * care_text. careDisplayEntries orders the events by date and puts a month header before each run
 * of one month. The remaining functions each build one short text (a month header, a date, a
 * reminder chip, a day label or a person's name) from their arguments alone, with no state shared
 * between calls.
 */
#include "care/care_format.h"

#include "care/care_texts.h"

#include <algorithm>

namespace velto {

QList<CareDisplayEntry> careDisplayEntries(const QList<CareEvent> &events)
{
    // The sort moves pointers into the caller's list rather than whole events, so each event is
    // copied only once, when it is appended to the result.
    QList<const CareEvent *> sorted;
    sorted.reserve(events.size());
    for (const CareEvent &e : events)
        sorted.append(&e);
    // Orders by month, then by day. Because the sort is stable, two events both on 5/8 keep the
    // order they had in `events`, and 1/3 comes before both.
    std::stable_sort(sorted.begin(), sorted.end(), [](const CareEvent *a, const CareEvent *b) {
        return a->month != b->month ? a->month < b->month : a->day < b->day;
    });
    QList<CareDisplayEntry> out;
    // The extra room is for the headers: one per distinct month, at most twelve while months stay
    // within 1 to 12.
    out.reserve(events.size() + 12);
    // Starts empty, so the first event always opens a header, whatever its month.
    std::optional<int> month;
    for (const CareEvent *e : sorted) {
        // After the sort, each month's events sit together, so a change of month marks the start
        // of a group. Months 1, 5, 5 give: header 1, event, header 5, event, event.
        if (month != e->month) {
            month = e->month;
            out.append(CareMonthHeader{e->month});
        }
        out.append(*e);
    }
    return out;
}

QString careMonthHeaderText(int month, int currentMonth)
{
    if (month == currentMonth)
        return care_text::kThisMonth;
    // The month after the current one, wrapping at the year's end: a current month of 12 gives 12
    // % 12 + 1 = 1, and 5 gives 6. The current month is tested first, so it always reads as this
    // month.
    if (month == currentMonth % 12 + 1)
        return care_text::kNextMonth;
    return QString::number(month) + care_text::kMonthSuffix;
}

QString careDateText(int month, int day)
{
    return QString::number(month) + care_text::kMonthSuffix + QLatin1Char(' ') + QString::number(day) +
           care_text::kDaySuffix;
}

QString reminderShortLabel(ReminderPref pref)
{
    switch (pref) {
    case ReminderPref::QuietCard:
        return care_text::kQuietCard;
    case ReminderPref::WeeklyDigest:
        return care_text::kWeeklyDigest;
    case ReminderPref::DayOf:
        return care_text::kDayOf;
    case ReminderPref::Off:
        return care_text::kOff;
    }
    // Reached only by a value outside the four enumerators; it falls back to the default
    // preference's label.
    return care_text::kQuietCard;
}

QString careReminderChipText(const CareEvent &event)
{
    // A shared event shows the shared chip whatever its own reminder preference is.
    return event.source == CareEventSource::Shared ? care_text::kShared : reminderShortLabel(event.reminderPref);
}

QString careDayLabel(const CareEvent &event)
{
    // Comparing the optional with 0 is false when daysUntil is missing, so a missing count falls
    // through to the date.
    if (event.daysUntil == 0)
        return care_text::kToday;
    // From 1 to 7 the count is spoken as days ahead (3 gives "3일 후"). A negative count, one past
    // 7, or a missing one shows the date.
    if (event.daysUntil && *event.daysUntil > 0 && *event.daysUntil <= 7)
        return QString::number(*event.daysUntil) + care_text::kDaysLater;
    return careDateText(event.month, event.day);
}

// Counts UTF-16 code units; an id of eight units or fewer comes back whole.
QString shortLabel(const QString &id) { return id.left(8); }

QString personLabel(const std::optional<QString> &username, const QString &accountId)
{
    // An empty username counts as no username, so the short id is shown instead.
    return username && !username->isEmpty() ? *username : shortLabel(accountId);
}

} // namespace velto
