// The report sheet (reasons, the free text, what each button calls back) and the
// server-encrypted banner, both on the offscreen platform.
#include "calls/ui/report_sheet.h"
#include "calls/ui/server_encrypted_banner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_bottom_sheet.h"

#include "call_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

// One call of the report callback: the reason and the optional free text.
struct Reported {
    QString reason;
    std::optional<QString> text;
};

class ReportSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Korean is installed for each test, and again in TearDown, because one test switches to
        // English.
        AppLocalizations::install(QStringLiteral("ko"));
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        window->show();
    }
    void TearDown() override
    {
        // A sheet still open from a failed expectation is dismissed so it does not outlive the
        // window.
        if (VeltoBottomSheet *s = VeltoBottomSheet::current(window.get()))
            s->dismiss();
        spin(5);
        window.reset();
        AppLocalizations::install(QStringLiteral("ko"));
    }

    // Only with `withBlock` is a block action passed, so the sheet can be opened with or without
    // one; a null result means no sheet was shown.
    ReportSheet *open(bool withBlock = true)
    {
        std::optional<ReportSheet::BlockAction> block;
        if (withBlock)
            block = [this] { ++blocks; };
        VeltoBottomSheet *sheet = showReportSheet(
            window.get(),
            [this](const QString &r, const std::optional<QString> &t) {
                reports.push_back({r, t});
            },
            block);
        return sheet ? qobject_cast<ReportSheet *>(sheet->content()) : nullptr;
    }
    bool sheetClosed()
    {
        // Closing is not immediate, so this polls until the window has no current sheet, giving up
        // after the limit.
        return runUntil([&] { return !VeltoBottomSheet::current(window.get()); }, 1000);
    }

    std::unique_ptr<QWidget> window;
    std::vector<Reported> reports;
    int blocks = 0;
};

} // namespace

TEST_F(ReportSheetTest, OnlyBlockCancelAndCloseWorkBeforeAReasonIsChosen)
{
    ReportSheet *sheet = open();
    ASSERT_TRUE(sheet);
    QStringList shownReasons;
    // The sheet shows five reasons, in the same order as `ReportSheet::reasons()`.
    for (int i = 0; i < 5; ++i)
        shownReasons << sheet->reasonButton(i)->text();
    EXPECT_EQ(shownReasons, ReportSheet::reasons());
    // Report stays disabled and the free-text field hidden until a reason is picked.
    EXPECT_FALSE(sheet->reportButton()->isEnabled());
    EXPECT_FALSE(sheet->otherField()->isVisibleTo(sheet));

    // Cancel and the close icon close without a callback; block closes and blocks.
    sheet->cancelButton()->click();
    EXPECT_TRUE(sheetClosed());
    sheet = open();
    sheet->closeButton()->click();
    EXPECT_TRUE(sheetClosed());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(blocks, 0);
    sheet = open();
    sheet->blockButton()->click();
    EXPECT_TRUE(sheetClosed());
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReportSheetTest, WhatAReportPassesOn)
{
    struct Case {
        const char *what;
        std::vector<int> picks; // reasons chosen in turn
        QString typed;          // typed while "기타" was chosen
        QString reason;
        std::optional<QString> text;
    };
    // Index 4 is the "other" reason; only it shows the free-text field.
    const QString other = ReportSheet::otherReason();
    const std::vector<Case> cases{
        {"a plain reason carries no text", {1}, {}, QStringLiteral("괴롭힘 또는 욕설"), std::nullopt},
        {"other with text, trimmed", {4}, QStringLiteral("  욕을 했어요 \t"), other, QStringLiteral("욕을 했어요")},
        {"other left empty", {4}, {}, other, QString()},
        {"other left blank", {4}, QStringLiteral("   "), other, QString()},
        {"other, then another reason: the typed text is not sent",
         {4, 3},
         QStringLiteral("무언가"),
         QStringLiteral("미성년자 의심"),
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        ReportSheet *sheet = open();
        ASSERT_TRUE(sheet);
        for (int pick : c.picks) {
            sheet->reasonButton(pick)->click();
            EXPECT_EQ(sheet->otherField()->isVisibleTo(sheet), pick == 4);
            if (pick == 4 && !c.typed.isEmpty())
                sheet->otherField()->insert(c.typed);
        }
        // Any picked reason enables the report button.
        EXPECT_TRUE(sheet->reportButton()->isEnabled());
        sheet->reportButton()->click();
        EXPECT_TRUE(sheetClosed());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front().reason, c.reason);
        EXPECT_EQ(reports.front().text, c.text);
    }
    EXPECT_EQ(blocks, 0);
}

TEST_F(ReportSheetTest, TheReasonStaysKoreanInEnglishAndNoBlockActionMeansNoBlockButton)
{
    // Even in English the reason is passed on in Korean, as the expected "스팸 또는 광고" shows.
    AppLocalizations::install(QStringLiteral("en"));
    ReportSheet *sheet = open(false);
    ASSERT_TRUE(sheet);
    // With no block action the sheet builds no block button at all.
    EXPECT_EQ(sheet->blockButton(), nullptr);
    QStringList buttons;
    for (QPushButton *b : sheet->findChildren<QPushButton *>())
        buttons << b->text();
    EXPECT_FALSE(buttons.contains(QStringLiteral("차단")));
    sheet->reasonButton(2)->click();
    sheet->reportButton()->click();
    EXPECT_TRUE(sheetClosed());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.front().reason, QStringLiteral("스팸 또는 광고"));
}

TEST_F(ReportSheetTest, TheServerEncryptedBannerFollowsTheTheme)
{
    // The theme is global, so it is saved here and restored after the loop.
    const VeltoTheme before = currentVeltoTheme();
    struct Case {
        VeltoTheme theme;
        QRgb background, text;
    };
    for (const Case &c :
         {Case{veltoLightTheme(false), 0xFFF4F4F4, 0xFF4D4D4D}, Case{veltoDarkTheme(false), 0xFF261C0E, 0xFFB0B8CC}}) {
        setCurrentVeltoTheme(c.theme);
        ServerEncryptedBanner banner(window.get());
        banner.show();
        EXPECT_EQ(banner.height(), 36);
        EXPECT_EQ(banner.label()->text(), QStringLiteral("서버 암호화 · E2E 아님"));
        EXPECT_EQ(banner.accessibleName(), QStringLiteral("서버 암호화 채널, E2E 아님"));
        EXPECT_EQ(banner.backgroundColour().rgba(), c.background);
        EXPECT_EQ(banner.label()->palette().color(QPalette::WindowText).rgba(), c.text);
        const QImage shot = banner.grab().toImage();
        // The grabbed pixel at (4, 4) shows the banner paints its background colour, not just
        // reports it.
        EXPECT_EQ(shot.pixelColor(4, 4).rgba(), c.background);
    }
    setCurrentVeltoTheme(before);
}
