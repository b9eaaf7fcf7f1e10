// The progress and completion sheets offscreen against the fake service: the
// bodies with and without the optional values, the chip toggle, the share switch,
// the note's limit, failures that keep the inputs, and the completion's press and
// flash before its on-done, the flash showing only what the service granted.
#include "ui/theme/motion_settings.h"
#include "ui/ui_providers.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "work/ui/confidence_chip_group.h"
#include "work/ui/goal_report_sheets.h"
#include "work/ui/share_toggle_card.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_switch.h"
#include "work/work_goal.h"
#include "utf8.h"
#include "work_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// Each test seeds one in-progress goal for the member and shows a host widget. Sheets open over
// the host, and a sheet closing is how the tests see that a save finished.
class ReportSheetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        installAllFakeRoutes(service);
        member = makeWorkClient(service, true);
        goalId = seedWorkGoal(service, member.id(), QStringLiteral("NPS 55"), QStringLiteral("in_progress"));
        host.resize(420, 900);
        host.show();
    }
    template <class Sheet>
    Sheet *open(bool completion)
    {
        // on-done only counts its runs, so tests can check that it ran once after a success and
        // never after a failure or a dismissal.
        const auto done = [this] { ++doneRuns; };
        VeltoBottomSheet *sheet = completion
                                      ? showCompletionSheet(&host, *member.c, goalId, QStringLiteral("NPS 55"), done)
                                      : showSelfReportSheet(&host, *member.c, goalId, QStringLiteral("NPS 55"), done);
        // qobject_cast yields null when the content is not of the requested sheet type, and the
        // tests' ASSERT_TRUE catches that.
        return sheet ? qobject_cast<Sheet *>(sheet->content()) : nullptr;
    }
    QList<QByteArray> reportBodies() const
    {
        QList<QByteArray> out;
        for (const FakeRequest &r :
             service.requestsTo("POST", QStringLiteral("/v1/work/goals/%1/self-reports").arg(goalId)))
            out << r.body;
        return out;
    }
    bool sheetOpen() { return VeltoBottomSheet::current(&host) != nullptr; }

    FakeService service;
    WorkClient member;
    QString goalId;
    QWidget host;
    int doneRuns = 0;
};

} // namespace

TEST_F(ReportSheetsTest, ProgressBodiesFollowWhatWasGiven)
{
    const struct {
        const char *value;
        int chipTaps; // taps on the at-risk chip
        const char *note;
        bool share;
        QByteArray body;
    } cases[] = {
        {"", 0, "", true, R"({"claimed_state":"progress","shared_with_manager":true})"},
        {" 42 ", 1, "  on my way ", false,
         R"({"claimed_state":"progress","shared_with_manager":false,"progress_value":42.0,"note":"on my way","confidence":"at_risk"})"},
        // Chosen and tapped again: no confidence; figures that do not read: no value, no error.
        {"4 2", 2, "", true, R"({"claimed_state":"progress","shared_with_manager":true})"},
        {"42%", 0, "   ", true, R"({"claimed_state":"progress","shared_with_manager":true})"},
        {"-1.5e2", 0, "", true, R"({"claimed_state":"progress","shared_with_manager":true,"progress_value":-150.0})"},
    };
    // When nothing is given, only the state and the share flag are sent. A trimmed value, a
    // trimmed note, an at-risk chip and a value in exponent form are each added after those two
    // keys. Text that does not read as a number and a whitespace-only note are left out, without
    // an error.
    for (const auto &c : cases) {
        service.clearRequests();
        doneRuns = 0;
        SelfReportSheet *sheet = open<SelfReportSheet>(false);
        ASSERT_TRUE(sheet);
        // Each newly opened sheet starts shared and without an error showing.
        EXPECT_TRUE(sheet->shareCard()->shared());
        EXPECT_TRUE(sheet->errorLabel()->isHidden());
        sheet->valueField()->setText(QString::fromUtf8(c.value));
        for (int i = 0; i < c.chipTaps; ++i)
            sheet->chips()->chips()[1]->click();
        sheet->noteField()->setPlainText(QString::fromUtf8(c.note));
        if (!c.share)
            sheet->shareCard()->toggle()->click();
        sheet->saveButton()->click();
        // The sheet closing is the sign that the save succeeded; on timeout, the case's value is
        // printed.
        ASSERT_TRUE(runUntil([&] { return !sheetOpen(); })) << c.value;
        EXPECT_EQ(reportBodies(), QList<QByteArray>{c.body});
        EXPECT_EQ(doneRuns, 1);
    }
}

TEST_F(ReportSheetsTest, ChipsAndShareCardSayTheirState)
{
    SelfReportSheet *sheet = open<SelfReportSheet>(false);
    ASSERT_TRUE(sheet);
    const QList<ConfidenceChip *> chips = sheet->chips()->chips();
    // There are three chips, and choosing one unchecks the one chosen before, whether by click or
    // by Space on the focused chip.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0]->accessibleName(), s("순조로움 선택 안됨"));
    chips[2]->click();
    EXPECT_EQ(sheet->chips()->selected(), QStringLiteral("blocked"));
    EXPECT_EQ(chips[2]->accessibleName(), s("차단됨 선택됨"));
    EXPECT_TRUE(chips[2]->isChecked());
    chips[0]->setFocus();
    QTest::keyClick(chips[0], Qt::Key_Space);
    EXPECT_EQ(sheet->chips()->selected(), QStringLiteral("on_track"));
    EXPECT_FALSE(chips[2]->isChecked());

    ShareToggleCard *share = sheet->shareCard();
    // The toggle's accessible name, the consequence text and the state label all follow the share
    // switch.
    EXPECT_EQ(share->toggle()->accessibleName(), s("매니저 공유 토글, 현재 공유"));
    EXPECT_EQ(share->consequenceLabel()->text(), s("매니저가 이 업데이트를 1:1 대화에서 볼 수 있습니다."));
    share->toggle()->click();
    EXPECT_EQ(share->toggle()->accessibleName(), s("매니저 공유 토글, 현재 비공유"));
    EXPECT_EQ(share->consequenceLabel()->text(), s("공유 안 하면 본인 기록에만 저장됩니다."));
    EXPECT_EQ(share->stateLabel()->text(), s("비공유 (본인만)"));
    // Escape closes the sheet without sending anything and without running on-done.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return !sheetOpen(); }));
    EXPECT_TRUE(reportBodies().isEmpty());
    EXPECT_EQ(doneRuns, 0);
}

TEST_F(ReportSheetsTest, OnlyTheProgressNoteIsLimited)
{
    SelfReportSheet *progress = open<SelfReportSheet>(false);
    ASSERT_TRUE(progress);
    // A 301-character note is cut to 300, and the counter shows the cap.
    progress->noteField()->setPlainText(QString(301, QChar(0xAC00)));
    EXPECT_EQ(progress->noteField()->toPlainText().size(), 300);
    EXPECT_EQ(progress->noteCounter()->text(), QStringLiteral("300/300"));
    progress->closeButton()->click();
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));

    CompletionSheet *completion = open<CompletionSheet>(true);
    ASSERT_TRUE(completion);
    // The completion sheet has no note counter and keeps all 400 characters.
    EXPECT_FALSE(completion->noteCounter());
    completion->noteField()->setPlainText(QString(400, QLatin1Char('n')));
    EXPECT_EQ(completion->noteField()->toPlainText().size(), 400);
}

TEST_F(ReportSheetsTest, AFailedReportKeepsTheInputsAndSendsAgain)
{
    for (bool completion : {false, true}) {
        service.clearRequests();
        doneRuns = 0;
        GoalReportSheet *sheet =
            completion ? static_cast<GoalReportSheet *>(open<CompletionSheet>(true)) : open<SelfReportSheet>(false);
        ASSERT_TRUE(sheet);
        sheet->valueField()->setText(QStringLiteral("7"));
        sheet->noteField()->setPlainText(QStringLiteral("note"));
        QSignalSpy pressed(sheet, SIGNAL(pressFinished()));
        service.failNext("POST", QStringLiteral("/v1/work/goals/:id/self-reports"), 500);
        sheet->saveButton()->click();
        // isSaving is true right after the click, while the failing request is in flight.
        EXPECT_TRUE(sheet->isSaving());
        ASSERT_TRUE(runUntil([&] { return !sheet->isSaving(); }));
        EXPECT_EQ(sheet->errorLabel()->text(),
                  completion ? s("완료 처리 중 오류가 발생했습니다.") : s("저장 중 오류가 발생했습니다."));
        EXPECT_TRUE(sheet->errorLabel()->isVisible());
        EXPECT_EQ(sheet->valueField()->text(), QStringLiteral("7"));
        EXPECT_EQ(sheet->noteField()->toPlainText(), QStringLiteral("note"));
        // A failure keeps the sheet open with both inputs intact and does not run on-done.
        EXPECT_TRUE(sheetOpen());
        EXPECT_EQ(doneRuns, 0);
        if (completion) {
            EXPECT_EQ(pressed.count(), 0); // no celebration for a failure
            EXPECT_TRUE(static_cast<CompletionSheet *>(sheet)->flashLabel()->isHidden());
            // The retry of the completion runs with animations disabled.
            motionSettingsProvider(*member.c)->setDisableAnimations(true);
        }
        sheet->saveButton()->click();
        ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }, 8000));
        // The failed request stays in the log, so the retry makes two bodies.
        EXPECT_EQ(reportBodies().size(), 2);
        EXPECT_EQ(doneRuns, 1);
    }
}

TEST_F(ReportSheetsTest, AFigureJsonCannotCarryFailsWithoutARequest)
{
    SelfReportSheet *sheet = open<SelfReportSheet>(false);
    ASSERT_TRUE(sheet);
    // Each text reads as an infinite or NaN number (1e999 overflows to infinity), and JSON cannot
    // hold either. The sheet shows its save error and nothing is sent. The sheet stays open, so
    // the loop reuses it.
    for (const char *value : {"Infinity", "-infinity", "NaN", "1e999"}) {
        sheet->valueField()->setText(QString::fromLatin1(value));
        sheet->saveButton()->click();
        ASSERT_TRUE(runUntil([&] { return !sheet->isSaving(); }));
        EXPECT_EQ(sheet->errorLabel()->text(), s("저장 중 오류가 발생했습니다.")) << value;
    }
    EXPECT_TRUE(reportBodies().isEmpty());
}

TEST_F(ReportSheetsTest, TheCompletionCelebratesWhatWasGrantedBeforeOnDone)
{
    const struct {
        qint64 granted;
        QString flash;
    } cases[] = {{120, QStringLiteral("+120 XP")}, {0, s("완료 기록됨")}};
    for (const auto &c : cases) {
        service.clearRequests();
        doneRuns = 0;
        service.state<FakeWork>().xpPerCompletion = c.granted;
        CompletionSheet *sheet = open<CompletionSheet>(true);
        ASSERT_TRUE(sheet);
        QStringList order;
        double smallest = 1.0;
        double brightest = 0.0;
        // The three signals are logged in arrival order, to check that press, flash and flash end
        // come in that sequence.
        QObject::connect(sheet, &CompletionSheet::pressFinished, sheet, [&] { order << QStringLiteral("press"); });
        QObject::connect(sheet, &CompletionSheet::flashStarted, sheet, [&](const QString &text) {
            order << QStringLiteral("flash ") + text;
            if (c.granted > 0) // a picture for review, beside the test executable
                QTimer::singleShot(400, &host, [this] {
                    host.grab().save(QDir(QCoreApplication::applicationDirPath())
                                         .filePath(QStringLiteral("work_completion_sheet.png")));
                });
        });
        QObject::connect(sheet, &CompletionSheet::flashFinished, sheet, [&] { order << QStringLiteral("flash done"); });
        // The share switch is turned off here, which the expected body's shared_with_manager false
        // confirms.
        sheet->shareCard()->toggle()->click();
        sheet->saveButton()->click();
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(runUntil(
            [&] {
                // Each poll checks both the open sheet and the non-null pointer before reading the
                // animation values. It records the smallest press scale and the brightest flash
                // opacity seen.
                if (sheetOpen() && sheet) {
                    smallest = std::min(smallest, sheet->pressScale());
                    brightest = std::max(brightest, sheet->flashOpacity());
                    // If a poll ever sees all three signals before on-done has run, a gap entry
                    // spoils the expected order.
                    if (doneRuns == 0 && order.size() == 3)
                        order << QStringLiteral("gap"); // never: on-done follows the flash at once
                }
                return !sheetOpen();
            },
            8000));
        // The whole celebration takes at least the press plus the flash, with 100 ms of slack for
        // timing.
        EXPECT_GE(clock.elapsed(), CompletionSheet::kPressMs + CompletionSheet::kFlashMs - 100);
        EXPECT_EQ(order, (QStringList{QStringLiteral("press"), QStringLiteral("flash ") + c.flash,
                                      QStringLiteral("flash done")}));
        // The press shrank the sheet below full size, and the flash came close to full opacity.
        EXPECT_LT(smallest, 1.0);
        EXPECT_GT(brightest, 0.9);
        EXPECT_EQ(doneRuns, 1);
        EXPECT_EQ(reportBodies(), QList<QByteArray>{R"({"claimed_state":"completed","shared_with_manager":false})"});
    }
}

TEST_F(ReportSheetsTest, TheCompletionIsSentWithoutWaitingForTheFigure)
{
    // The figure is slow to come; the completion does not wait for it, and the figure
    // read before it still tells what the completion granted.
    service.delayNext("GET", QStringLiteral("/v1/work/me/xp"), 2500);
    motionSettingsProvider(*member.c)->setDisableAnimations(true);
    CompletionSheet *sheet = open<CompletionSheet>(true);
    ASSERT_TRUE(sheet);
    QString flashed;
    QObject::connect(sheet, &CompletionSheet::flashStarted, sheet, [&](const QString &text) { flashed = text; });
    sheet->saveButton()->click();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([&] { return reportBodies().size() == 1; }, 8000));
    EXPECT_LT(clock.elapsed(), 1500);
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }, 10000));
    EXPECT_EQ(flashed, QStringLiteral("+120 XP"));
    EXPECT_EQ(doneRuns, 1);
}

TEST_F(ReportSheetsTest, ReducedMotionKeepsTheFlashWithoutMoving)
{
    motionSettingsProvider(*member.c)->setDisableAnimations(true);
    CompletionSheet *sheet = open<CompletionSheet>(true);
    ASSERT_TRUE(sheet);
    QString flashed;
    QObject::connect(sheet, &CompletionSheet::flashStarted, sheet, [&](const QString &text) { flashed = text; });
    double smallest = 1.0;
    sheet->saveButton()->click();
    ASSERT_TRUE(runUntil(
        [&] {
            if (sheetOpen())
                smallest = std::min(smallest, sheet->pressScale());
            return !sheetOpen();
        },
        8000));
    // With reduced motion the press scale is never seen below 1, yet the flash still happens with
    // its text.
    EXPECT_EQ(smallest, 1.0);
    EXPECT_EQ(flashed, QStringLiteral("+120 XP"));
    EXPECT_EQ(doneRuns, 1);
}

TEST_F(ReportSheetsTest, DismissingDuringTheCelebrationKeepsTheCompletion)
{
    CompletionSheet *sheet = open<CompletionSheet>(true);
    ASSERT_TRUE(sheet);
    QSignalSpy flashing(sheet, &CompletionSheet::flashStarted);
    sheet->saveButton()->click();
    // The dismissal comes once the flash has started. spin lets any late work run before the
    // checks, which must find one report and the goal self-reported.
    ASSERT_TRUE(runUntil([&] { return flashing.count() == 1; }, 8000));
    VeltoBottomSheet::current(&host)->dismiss();
    ASSERT_TRUE(runUntil([&] { return !sheetOpen(); }));
    spin(50);
    EXPECT_EQ(reportBodies().size(), 1);
    EXPECT_EQ(service.state<FakeWork>().goal(goalId)->state, QStringLiteral("self_reported"));
}

TEST(CompletionMotion, PressAndFlashCurves)
{
    const struct {
        double t, scale, opacity;
    } cases[] = {{0.0, 1.0, 0.0},    {0.075, 1.0 - 0.05 * 0.075 / 0.32, 0.5},
                 {0.16, 0.975, 1.0}, {0.32, 0.95, 1.0},
                 {0.5, -1, 1.0},     {0.75, -1, 1.0},
                 {0.875, -1, 0.5},   {1.0, 1.0, 0.0}};
    // Each row gives t, the expected press scale (-1 means not checked) and the flash opacity. The
    // scale falls in a straight line to 0.95 at t = 0.32, so at t = 0.075 it is 1 - 0.05 × 0.075 /
    // 0.32, about 0.9883. The opacity is 0.5 at 0.075 and at 0.875, full from 0.16 to 0.75, and 0
    // at both ends.
    for (const auto &c : cases) {
        if (c.scale >= 0)
            EXPECT_NEAR(CompletionSheet::pressScaleAt(c.t), c.scale, 1e-9) << c.t;
        EXPECT_NEAR(CompletionSheet::flashOpacityAt(c.t), c.opacity, 1e-9) << c.t;
    }
    // The elastic return overshoots past 1 on its way and stays near it.
    double most = 0;
    for (double t = 0.33; t < 1.0; t += 0.01)
        most = std::max(most, CompletionSheet::pressScaleAt(t));
    EXPECT_GT(most, 1.0);
    EXPECT_LT(most, 1.05);
}

TEST(ReportValue, ReadsDecimalLiteralsOnly)
{
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {{"42", 42.0},          {" 42 ", 42.0},        {"+3.5", 3.5},          {".5", 0.5},
                 {"5.", 5.0},           {"1e3", 1000.0},       {"-2E-1", -0.2},        {"", std::nullopt},
                 {"4 2", std::nullopt}, {"42%", std::nullopt}, {"0x10", std::nullopt}, {"1,000", std::nullopt},
                 {"e5", std::nullopt},  {"abc", std::nullopt}};
    // Accepted forms are surrounding spaces, a sign, a dot at either end and an exponent. Each of
    // these gives no value: empty text, inner spaces, a percent sign, hex, thousands separators,
    // an exponent with no digits before it, and letters.
    for (const auto &c : cases)
        EXPECT_EQ(readReportValue(QString::fromLatin1(c.text)), c.value) << c.text;
    // Infinity and NaN are read as numbers rather than refused, so selfReportBody is what keeps an
    // infinite value out of a request, by throwing ArgumentError.
    EXPECT_TRUE(std::isinf(*readReportValue(QStringLiteral("Infinity"))));
    EXPECT_TRUE(std::isnan(*readReportValue(QStringLiteral("NaN"))));
    EXPECT_THROW(selfReportBody(kClaimProgress, true, std::numeric_limits<double>::infinity(), {}, {}), ArgumentError);
}
