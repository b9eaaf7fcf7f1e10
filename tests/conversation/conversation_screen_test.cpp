// The conversation screen's pure pieces: day labels and bubble widths.
#include "conversation/ui/conversation_screen.h"

#include <gtest/gtest.h>

using namespace velto;

TEST(ConversationScreenParts, DayLabelsSayTodayOnlyForToday)
{
    const QDate today(2026, 12, 15);
    struct Case {
        QDate day;
        QString label;
    };
    const Case cases[] = {
        {today, QStringLiteral("오늘")},
        {QDate(), QStringLiteral("오늘")}, // a row without a known time joins today's
        {QDate(2026, 12, 14), QStringLiteral("12월 14일")},
        {QDate(2026, 1, 3), QStringLiteral("1월 3일")},
        {QDate(2025, 12, 15), QStringLiteral("2025년 12월 15일")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dayLabel(c.day, today), c.label) << c.day.toString(Qt::ISODate).toStdString();
}

TEST(ConversationScreenParts, BubbleTakesAtMostSeventyTwoPercentAndSixHundredPixels)
{
    // With its margins (40 + 16) the filled area of a long text is 544 on 1000 pixels.
    EXPECT_EQ(ConversationDelegate::bubbleOuterWidth(1000), 600);
    EXPECT_EQ(ConversationDelegate::bubbleOuterWidth(1000) - 56, 544);
    EXPECT_EQ(ConversationDelegate::bubbleOuterWidth(500), 360);
}
