// The month grouping and paging of the care list and the short texts of days and people.
#include "care/care_format.h"

#include <gtest/gtest.h>

using namespace velto;

namespace {
// Builds an event with just an id and a date; everything else keeps its default.
CareEvent at(const QString &id, int month, int day)
{
    CareEvent e;
    e.id = id;
    e.month = month;
    e.day = day;
    return e;
}

// Headers as "#m", events by id.
QStringList shape(const QList<CareDisplayEntry> &entries)
{
    // Flattens entries into comparable strings, for example a May header becomes "#5" and an event
    // becomes its id.
    QStringList out;
    for (const CareDisplayEntry &entry : entries)
        out << (std::holds_alternative<CareMonthHeader>(entry)
                    ? QStringLiteral("#%1").arg(std::get<CareMonthHeader>(entry).month)
                    : std::get<CareEvent>(entry).id);
    return out;
}
} // namespace

TEST(CareFormat, GroupsByMonthFromJanuaryAndKeepsTiesInOrder)
{
    const QList<CareEvent> events{at("dec", 12, 25), at("may-b", 5, 8), at("jan", 1, 2), at("may-a", 5, 8),
                                  at("may-first", 5, 1)};
    // may-first (day 1) sorts before the two 8 May events, which keep their input order: may-b
    // before may-a.
    EXPECT_EQ(shape(careDisplayEntries(events)),
              (QStringList{"#1", "jan", "#5", "may-first", "may-b", "may-a", "#12", "dec"}));
    EXPECT_TRUE(careDisplayEntries({}).isEmpty());

    // 9 events over 2 months are 11 entries: one page of ten leaves one.
    QList<CareEvent> nine;
    // i from 0 to 3 falls in March and 4 to 8 in April. That is 9 events plus 2 headers, 11
    // entries.
    for (int i = 0; i < 9; ++i)
        nine << at(QString::number(i), i < 4 ? 3 : 4, i + 1);
    EXPECT_EQ(careDisplayEntries(nine).size(), 11);
}

TEST(CareFormat, MonthHeadersAcrossTheTurnOfTheYear)
{
    const struct {
        int month, current;
        const char *text;
    } cases[] = {
        {12, 12, "이번달"}, {1, 12, "다음달"}, {2, 12, "2월"},  {11, 12, "11월"},
        {1, 1, "이번달"},   {2, 1, "다음달"},  {12, 1, "12월"}, {3, 1, "3월"},
    };
    // Only the current month and the one after it get relative texts, wrapping from December to
    // January. Every other month is shown by its number, such as December when the current month
    // is January.
    for (const auto &c : cases)
        EXPECT_EQ(careMonthHeaderText(c.month, c.current), QString::fromUtf8(c.text)) << c.month << "/" << c.current;
}

TEST(CareFormat, DayChipAndPersonLabels)
{
    CareEvent e = at("e", 5, 8);
    const struct {
        std::optional<int> daysUntil;
        const char *text;
    } days[] = {{0, "오늘"}, {1, "1일 후"}, {7, "7일 후"}, {8, "5월 8일"}, {std::nullopt, "5월 8일"}, {-1, "5월 8일"}};
    // Counts from 0 to 7 give relative texts. A count of 8, a negative count or no count falls
    // back to the date.
    for (const auto &d : days) {
        e.daysUntil = d.daysUntil;
        EXPECT_EQ(careDayLabel(e), QString::fromUtf8(d.text));
    }

    e.reminderPref = ReminderPref::Off;
    EXPECT_EQ(careReminderChipText(e), QStringLiteral("알림 없음"));
    // A Shared source takes the chip's place over the reminder text. WorkCard does not, so its
    // weekly digest still shows.
    e.source = CareEventSource::Shared;
    EXPECT_EQ(careReminderChipText(e), QStringLiteral("공유됨"));
    e.source = CareEventSource::WorkCard;
    e.reminderPref = ReminderPref::WeeklyDigest;
    EXPECT_EQ(careReminderChipText(e), QStringLiteral("주간 요약"));

    // shortLabel keeps the first 8 characters: 10 in, 8 out. Shorter text is unchanged.
    EXPECT_EQ(shortLabel(QStringLiteral("0123456789")), QStringLiteral("01234567"));
    EXPECT_EQ(shortLabel(QStringLiteral("abc")), QStringLiteral("abc"));
    // personLabel uses the name when it is given and non-empty. nullopt or an empty name falls
    // back to the shortened id.
    EXPECT_EQ(personLabel(QStringLiteral("jisu"), QStringLiteral("0123456789")), QStringLiteral("jisu"));
    EXPECT_EQ(personLabel(std::nullopt, QStringLiteral("0123456789")), QStringLiteral("01234567"));
    EXPECT_EQ(personLabel(QString(), QStringLiteral("0123456789")), QStringLiteral("01234567"));
}
