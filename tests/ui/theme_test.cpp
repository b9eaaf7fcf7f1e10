// Themes: builders, palette and style-sheet mapping, and the controller that applies them.
#include "run_task.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velto;

namespace {

// Restores the application's look after each test.
class ThemeTest : public ::testing::Test {
protected:
    // Tests may disable animations, change the text scale or leave a style sheet behind. Each of
    // these is put back here, with a short-lived controller used to set the scale to 1.0.
    void TearDown() override
    {
        setAnimationsDisabled(false);
        ThemeController reset;
        reset.setTextScale(1.0);
        qApp->setStyleSheet(QString());
    }
};

} // namespace

TEST_F(ThemeTest, BuildersCarryTheirPalettesAndEmotionSets)
{
    // The flag selects the colour-blind accent. With true, borderAccent takes the same value that
    // the tokens test expects from withColorblindAccent on light.
    const VeltoTheme light = veltoLightTheme(false);
    const VeltoTheme dark = veltoDarkTheme(false);
    EXPECT_EQ(light.brightness, Brightness::Light);
    EXPECT_EQ(light.colors, VeltoColors::light());
    EXPECT_EQ(light.emotion, VeltoEmotionTokens::light());
    EXPECT_EQ(dark.brightness, Brightness::Dark);
    EXPECT_EQ(dark.colors, VeltoColors::dark());
    EXPECT_EQ(dark.emotion, VeltoEmotionTokens::dark());
    EXPECT_EQ(veltoLightTheme(true).colors.borderAccent.rgba(), 0xFF1A6FD4u);
    EXPECT_EQ(veltoDarkTheme(true).colors.goldLight.rgba(), 0xFF5AA0F0u);
    // The colour-blind flag leaves the dark emotion set as it is.
    EXPECT_EQ(veltoDarkTheme(true).emotion, VeltoEmotionTokens::dark());
}

TEST_F(ThemeTest, PaletteMapsTokensToRoles)
{
    // Covers a light theme without the colour-blind accent and a dark theme with it, so both flag
    // values go through palette().
    for (const VeltoTheme &theme : {veltoLightTheme(false), veltoDarkTheme(true)}) {
        const VeltoColors &c = theme.colors;
        const QPalette p = theme.palette();
        EXPECT_EQ(p.color(QPalette::Window), c.background);
        EXPECT_EQ(p.color(QPalette::WindowText), c.textPrimary);
        EXPECT_EQ(p.color(QPalette::Base), c.surface);
        EXPECT_EQ(p.color(QPalette::Highlight), c.accent);
        EXPECT_EQ(p.color(QPalette::HighlightedText), c.onAccent);
        EXPECT_EQ(p.color(QPalette::PlaceholderText), c.textTertiary);
        EXPECT_EQ(p.color(QPalette::Link), c.accentText);
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), c.textDisabled);
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Button), c.surfaceMuted);
    }
    // Accent text and accent coincide on light and differ on dark.
    EXPECT_EQ(veltoLightTheme(false).palette().color(QPalette::Link), veltoLightTheme(false).colors.accent);
    // On dark, links take accentText, whose value differs from accent.
    EXPECT_NE(veltoDarkTheme(false).palette().color(QPalette::Link), veltoDarkTheme(false).colors.accent);
}

TEST_F(ThemeTest, WorkSpaceForcesDarkWhateverTheSystem)
{
    // From the calls, the first argument selects the colour-blind accent and the third gives the
    // system's darkness. Work is dark even when the system is light.
    EXPECT_EQ(ThemeController::themeFor(false, VeltoSpace::Work, false).brightness, Brightness::Dark);
    EXPECT_EQ(ThemeController::themeFor(false, VeltoSpace::Life, false).brightness, Brightness::Light);
    EXPECT_EQ(ThemeController::themeFor(false, VeltoSpace::Life, true).brightness, Brightness::Dark);
    EXPECT_EQ(ThemeController::themeFor(true, VeltoSpace::Work, false).colors.statusConnected.rgba(), 0xFF5AA0F0u);
}

TEST_F(ThemeTest, ControllerAppliesPaletteStyleSheetAndCurrentTheme)
{
    // Declared first: the counting connection lives until the controller is gone.
    int changes = 0;
    ThemeController controller;
    controller.setSystemDark(false);
    controller.setActiveSpace(VeltoSpace::Life);
    controller.setColorblind(false);
    // A light system in the Life space puts the light background token into the application
    // palette.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFFF4F5F7u);
    EXPECT_EQ(veltoColors(), VeltoColors::light());

    // Connected after the initial setup, so only the changes that follow are counted.
    QObject::connect(veltoThemeNotifier(), &VeltoThemeNotifier::changed, &controller, [&] { ++changes; });
    controller.setActiveSpace(VeltoSpace::Work);
    EXPECT_EQ(controller.brightness(), Brightness::Dark);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).rgba(), 0xFF14110Cu);
    EXPECT_EQ(veltoColors(), VeltoColors::dark());
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("rgba(0, 120, 143, 255)"))); // dark accent
    // One switch of space emits exactly one change.
    EXPECT_EQ(changes, 1);

    controller.setColorblind(true);
    // Colour-blind on a dark theme gives the dark variant of the replacement accent.
    EXPECT_EQ(veltoColors().borderAccent.rgba(), 0xFF5AA0F0u);
    controller.setActiveSpace(VeltoSpace::Life);
    // Going back to Life keeps the colour-blind flag and switches to the light variant.
    EXPECT_EQ(veltoColors().borderAccent.rgba(), 0xFF1A6FD4u);
    // Setting the same value again changes nothing.
    const int before = changes;
    controller.setColorblind(true);
    EXPECT_EQ(changes, before);
}

TEST_F(ThemeTest, ThemeChangeFadesOnlyWhileAWindowIsShown)
{
    ThemeController controller;
    controller.setSystemDark(false);
    controller.setActiveSpace(VeltoSpace::Life);

    // No window shown: immediate, no animation.
    controller.setActiveSpace(VeltoSpace::Work);
    // No window is shown, so the theme switches without a fade.
    EXPECT_FALSE(controller.isAnimating());

    QWidget window;
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(test::runUntil([&] { return window.isVisible(); }));
    controller.setActiveSpace(VeltoSpace::Life);
    EXPECT_TRUE(controller.isAnimating());
    // The new theme is in force at once; only the picture fades.
    EXPECT_EQ(veltoColors(), VeltoColors::light());
    // The window had no children, so the single child found is the overlay the fade adds.
    EXPECT_EQ(window.findChildren<QWidget *>().size(), 1); // the fade overlay
    EXPECT_TRUE(test::runUntil([&] { return !controller.isAnimating(); }, 2000));
    // Once the animation ends, the overlay is removed from the window.
    EXPECT_TRUE(test::runUntil([&] { return window.findChildren<QWidget *>().isEmpty(); }, 1000));

    // Disabled animations: no fade even with a window.
    setAnimationsDisabled(true);
    controller.setActiveSpace(VeltoSpace::Work);
    EXPECT_FALSE(controller.isAnimating());
}

TEST_F(ThemeTest, TextScaleIsClampedAndReachesFontsAndButtons)
{
    ThemeController controller;
    controller.setTextScale(2.0);
    // 2.0 is above the allowed range and is clamped to 1.5.
    EXPECT_DOUBLE_EQ(controller.textScale(), 1.5);
    EXPECT_DOUBLE_EQ(VeltoTextStyles::textScale(), 1.5);
    // bodyMd is 15 px; 15 × 1.5 = 22.5, which becomes 23.
    EXPECT_EQ(VeltoTextStyles::bodyMd().font().pixelSize(), 23);
    // The scaled size also reaches the application's default font.
    EXPECT_EQ(QApplication::font().pixelSize(), 23);
    controller.setTextScale(0.5);
    // 0.5 is below the allowed range and is clamped to 0.85.
    EXPECT_DOUBLE_EQ(controller.textScale(), 0.85);
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("font-size: 13px"))); // labelLg 15 × 0.85
}

// A window made again in the same process (a restart of the root view, the next
// test) reads the toolkit's palette and scale, not what the last controller applied.
TEST_F(ThemeTest, AControllerThatGoesHandsBackTheLookItFound)
{
    // Snapshot of the toolkit's look before any controller in this test exists.
    const QPalette palette = QGuiApplication::palette();
    const QFont font = QGuiApplication::font();
    const double scale = VeltoTextStyles::textScale();
    const VeltoTheme theme = currentVeltoTheme();
    const bool dark = ThemeController::paletteLooksDark(palette);
    {
        ThemeController controller;
        controller.setSystemDark(!dark);
        // Picks a scale different from the current one, so that its restoration can be seen.
        controller.setTextScale(scale == 1.5 ? 1.0 : 1.5);
        // Checks that the controller really changed the palette, so the comparisons after it goes
        // out of scope can tell whether it was handed back.
        ASSERT_NE(ThemeController::paletteLooksDark(QGuiApplication::palette()), dark);
    }
    EXPECT_EQ(QGuiApplication::palette(), palette);
    EXPECT_EQ(QGuiApplication::font(), font);
    EXPECT_EQ(VeltoTextStyles::textScale(), scale);
    EXPECT_EQ(currentVeltoTheme(), theme);
    ThemeController next;
    // A new controller takes its darkness from the restored palette, not from the one the last
    // controller set.
    EXPECT_EQ(next.paletteDark(), dark);
    EXPECT_EQ(next.textScale(), scale);
}

TEST_F(ThemeTest, ButtonVariantsHaveTheirHeights)
{
    ThemeController controller;
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *filled = new QPushButton(QStringLiteral("계속"));
    auto *outlined = new QPushButton(QStringLiteral("취소"));
    auto *text = new QPushButton(QStringLiteral("나중에"));
    setButtonVariant(filled, "filled");
    setButtonVariant(outlined, "outlined");
    setButtonVariant(text, "text");
    layout->addWidget(filled);
    layout->addWidget(outlined);
    layout->addWidget(text);
    host.show();
    // Heights are read only after the host is visible.
    ASSERT_TRUE(test::runUntil([&] { return host.isVisible(); }));
    // Filled and outlined buttons are 52 px high; text buttons are 44 px.
    EXPECT_EQ(filled->sizeHint().height(), 52);
    EXPECT_EQ(outlined->sizeHint().height(), 52);
    EXPECT_EQ(text->sizeHint().height(), 44);
}
