// The reminder sheet offscreen: its notice follows the selection, saving answers the
// selection (also an unchanged one), dismissing answers nothing.
#include "care/ui/remind_setting_sheet.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "foundation/task_helper.h"
#include "run_task.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

TEST(RemindSettingSheet, NoticeFollowsTheSelection)
{
    RemindSettingSheet sheet(ReminderPref::DayOf);
    sheet.show();
    EXPECT_TRUE(sheet.notice()->isVisible());
    const struct {
        ReminderPref pick;
        bool notice;
    } steps[] = {{ReminderPref::QuietCard, false},
                 {ReminderPref::WeeklyDigest, true},
                 {ReminderPref::Off, false},
                 {ReminderPref::DayOf, true}};
    for (const auto &s : steps) {
        sheet.optionButton(s.pick)->click();
        EXPECT_EQ(sheet.selection(), s.pick);
        EXPECT_EQ(sheet.notice()->isVisible(), s.notice) << int(s.pick);
    }
    for (ReminderPref p : {ReminderPref::QuietCard, ReminderPref::WeeklyDigest, ReminderPref::DayOf, ReminderPref::Off})
        EXPECT_FALSE(sheet.optionButton(p)->accessibleDescription().isEmpty());
}

namespace {
QCoro::Task<> askInto(QWidget *anchor, ReminderPref opened, std::optional<std::optional<ReminderPref>> *out)
{
    *out = co_await RemindSettingSheet::ask(anchor, opened);
}
void detachAsk(QWidget *anchor, ReminderPref opened, std::optional<std::optional<ReminderPref>> *out)
{
    detach(askInto(anchor, opened, out));
}
} // namespace

TEST(RemindSettingSheet, SavingAnswersTheSelectionAndDismissingNothing)
{
    QWidget window;
    window.resize(420, 800);
    window.show();
    const struct {
        ReminderPref opened;
        std::optional<ReminderPref> pick;
        bool save;
        std::optional<ReminderPref> answer;
    } cases[] = {
        {ReminderPref::QuietCard, ReminderPref::Off, true, ReminderPref::Off},
        {ReminderPref::WeeklyDigest, std::nullopt, true, ReminderPref::WeeklyDigest}, // unchanged still answers
        {ReminderPref::QuietCard, ReminderPref::DayOf, false, std::nullopt},
    };
    for (const auto &c : cases) {
        std::optional<std::optional<ReminderPref>> answer;
        detachAsk(&window, c.opened, &answer);
        ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) != nullptr; }));
        auto *sheet = qobject_cast<RemindSettingSheet *>(VeltoBottomSheet::current(&window)->content());
        ASSERT_NE(sheet, nullptr);
        if (c.pick)
            sheet->optionButton(*c.pick)->click();
        if (c.save)
            QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        else
            QTest::keyClick(VeltoBottomSheet::current(&window), Qt::Key_Escape);
        ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.answer);
        ASSERT_TRUE(runUntil([&] { return VeltoBottomSheet::current(&window) == nullptr; }));
    }
}
