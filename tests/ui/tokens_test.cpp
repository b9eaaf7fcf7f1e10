// Design tokens: palette values, colour-blind accents, interpolation, emotion sets, type scale.
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_emotion_tokens.h"
#include "ui/theme/velto_text_styles.h"

#include <gtest/gtest.h>

#include <set>

using namespace velto;

namespace {

// Finds a token by name in the table and reads its colour through the stored pointer-to-member, so
// the cases can name tokens as strings. An unknown name records a non-fatal failure and returns 0,
// which no case expects.
QRgb rgba(const VeltoColors &c, const char *name)
{
    for (const auto &t : VeltoColors::tokens()) {
        if (qstrcmp(t.name, name) == 0)
            return (c.*t.member).rgba();
    }
    ADD_FAILURE() << "no token " << name;
    return 0;
}

} // namespace

TEST(VeltoColors, TokenTableHoldsFiftyTwoDistinctNamesInPaletteOrder)
{
    const auto &tokens = VeltoColors::tokens();
    // ASSERT, because the indexed reads below would go out of range on a shorter table.
    ASSERT_EQ(tokens.size(), 52u);
    EXPECT_STREQ(tokens.front().name, "background");
    EXPECT_STREQ(tokens[17].name, "borderAccent");
    EXPECT_STREQ(tokens[30].name, "statusConnected");
    EXPECT_STREQ(tokens[48].name, "goldLight");
    EXPECT_STREQ(tokens.back().name, "dangerSubtle");
    // Collecting the names into a set collapses duplicates, so a size of 52 means all 52 names
    // differ.
    std::set<std::string> names;
    for (const auto &t : tokens)
        names.insert(t.name);
    EXPECT_EQ(names.size(), 52u);
}

// Alpha is the top byte, so the dark accentSubtle and the shadow values are translucent, as is
// accentOverlay in both palettes.
TEST(VeltoColors, LightAndDarkValuesIncludingAlpha)
{
    struct Case {
        const char *token;
        QRgb light;
        QRgb dark;
    };
    const Case cases[] = {
        {"background", 0xFFF4F5F7, 0xFF14110C},
        {"surface", 0xFFFFFFFF, 0xFF1C1813},
        {"surfaceMuted", 0xFFE9EDEF, 0xFF100D09},
        {"textPrimary", 0xFF15171C, 0xFFF0EAD8},
        {"textTertiary", 0xFF97A0A8, 0xFF8C7B5E},
        {"onAccent", 0xFFFFFFFF, 0xFFFFFFFF},
        {"accentText", 0xFF005F73, 0xFF3AA7BE},
        {"accent", 0xFF005F73, 0xFF00788F},
        {"accentSubtle", 0xFFE1EFF1, 0x1F00788F},
        {"border", 0xFFE2E6EA, 0xFF262119},
        {"borderAccent", 0xFF005F73, 0xFF00788F},
        {"bubbleMine", 0xFF005F73, 0xFF2E2820},
        {"roomBubbleTheirs", 0xFFE9EDEF, 0xFF222733},
        {"statusConnected", 0xFF3E8C5A, 0xFF3E8C5A},
        {"statusAccent", 0xFF005F73, 0xFF3AA7BE},
        {"accentOverlay", 0x14005F73, 0x1400788F},
        {"danger", 0xFFC0392B, 0xFFC0392B},
        {"warningSurface", 0xFFFFF3CD, 0xFF352813},
        {"warningText", 0xFF856404, 0xFFF7EECC},
        {"callBackground", 0xFF0D0A05, 0xFF0D0A05},
        {"workTint", 0xFF222733, 0xFF222733},
        {"goldLight", 0xFFE0CA90, 0xFFE0CA90},
        {"gold", 0xFFC9A84C, 0xFFC9A84C},
        {"shadow", 0x14000000, 0x0A8B6C3C},
        {"dangerSubtle", 0xFFF5D5D2, 0xFFF5D5D2},
    };
    for (const Case &c : cases) {
        // Each token is checked in both palettes, with its name streamed into the failure message.
        EXPECT_EQ(rgba(VeltoColors::light(), c.token), c.light) << c.token;
        EXPECT_EQ(rgba(VeltoColors::dark(), c.token), c.dark) << c.token;
    }
}

TEST(VeltoColors, ColorblindAccentReplacesExactlyFourTokensWithOneBlue)
{
    const char *const replaced[] = {"borderAccent", "goldLight", "statusConnected", "statusAccent"};
    for (const bool dark : {false, true}) {
        const VeltoColors &base = dark ? VeltoColors::dark() : VeltoColors::light();
        // The flag picks which blue is used, matching the palette it is applied to.
        const VeltoColors cb = base.withColorblindAccent(dark);
        const QRgb blue = dark ? 0xFF5AA0F0 : 0xFF1A6FD4;
        int differing = 0;
        for (const auto &t : VeltoColors::tokens()) {
            // Checks whether this token is one of the four in the replaced list.
            const bool isReplaced = std::any_of(std::begin(replaced), std::end(replaced),
                                                [&](const char *n) { return qstrcmp(n, t.name) == 0; });
            if (isReplaced)
                EXPECT_EQ((cb.*t.member).rgba(), blue) << t.name << " dark=" << dark;
            else
                EXPECT_EQ((cb.*t.member).rgba(), (base.*t.member).rgba()) << t.name << " dark=" << dark;
            // Counted separately from the checks above: if a replaced token already held the blue,
            // the count would come out below 4.
            differing += (cb.*t.member).rgba() != (base.*t.member).rgba();
        }
        EXPECT_EQ(differing, 4);
    }
}

TEST(VeltoColors, LerpEndsAreTheTwoPalettesAndMiddleIsPerChannel)
{
    const VeltoColors &a = VeltoColors::light();
    const VeltoColors &b = VeltoColors::dark();
    // At t = 0 the result is the first palette and at t = 1 the second, compared token by token.
    EXPECT_EQ(a.lerp(b, 0), a);
    EXPECT_EQ(a.lerp(b, 1), b);
    // accentSubtle: FFE1EFF1 → 1F00788F, alpha interpolates too.
    const QColor mid = a.lerp(b, 0.5).accentSubtle;
    // Alpha is 255 on the light side and 31 on the dark; (255 + 31 + 1) / 2 = 143 in integer
    // division, so halves round up.
    EXPECT_EQ(mid.alpha(), (0xFF + 0x1F + 1) / 2);
    // Red runs from 225 down to 0; (225 + 1) / 2 = 113.
    EXPECT_EQ(mid.red(), (0xE1 + 1) / 2);
    EXPECT_EQ(mid.green(), (0xEF + 0x78 + 1) / 2);
    // Interpolation beyond the ends stays within channel range.
    const QColor over = lerpColor(argb(0xFF000000), argb(0xFFFFFFFF), 1.5);
    EXPECT_EQ(over.rgba(), 0xFFFFFFFFu);
}

TEST(VeltoEmotionTokens, SetsDifferOnlyInGoldSurfaceAndGoldText)
{
    const VeltoEmotionTokens &l = VeltoEmotionTokens::light();
    const VeltoEmotionTokens &d = VeltoEmotionTokens::dark();
    EXPECT_EQ(l.goldSurface.rgba(), 0xFFF7EECCu);
    EXPECT_EQ(d.goldSurface.rgba(), 0xFF352813u);
    EXPECT_EQ(l.goldText.rgba(), 0xFF7A5C10u);
    EXPECT_EQ(d.goldText.rgba(), 0xFFF7EECCu);
    // Copying light's two gold fields into dark makes the sets equal, so those two are the only
    // fields that differ.
    VeltoEmotionTokens patched = d;
    patched.goldSurface = l.goldSurface;
    patched.goldText = l.goldText;
    EXPECT_EQ(patched, l);

    EXPECT_EQ(l.sealGlow.rgba(), 0x99C9A84Cu);
    EXPECT_DOUBLE_EQ(l.sealGlowBlur, 24.0);
    EXPECT_EQ(l.trustMuted.rgba(), 0xFFAAAAAAu);
    EXPECT_EQ(l.quickDuration.count(), 200);
    EXPECT_EQ(l.sealBreathPeriod.count(), 3000);
    EXPECT_DOUBLE_EQ(l.sealBreathMax, 1.04);
}

TEST(VeltoEmotionTokens, LerpInterpolatesColoursAndNumbersButKeepsDurations)
{
    VeltoEmotionTokens other = VeltoEmotionTokens::light();
    other.sizeXl = 100;
    other.breathPeriod = std::chrono::milliseconds(9000);
    const VeltoEmotionTokens mid = VeltoEmotionTokens::light().lerp(other, 0.5);
    // The midpoint toward 100 is 90, so light's sizeXl is 80: (80 + 100) / 2 = 90.
    EXPECT_DOUBLE_EQ(mid.sizeXl, 90.0);
    // The duration stays at light's 2000 ms, even though the other set says 9000 ms.
    EXPECT_EQ(mid.breathPeriod.count(), 2000);
    // At t = 1 the colours are wholly those of the dark set.
    EXPECT_EQ(VeltoEmotionTokens::light().lerp(VeltoEmotionTokens::dark(), 1).goldText.rgba(), 0xFFF7EECCu);
}

TEST(VeltoTextStyles, TypeScale)
{
    struct Case {
        const char *name;
        const VeltoTextStyle &style;
        double size;
        int weight;
        double height;
        double spacing;
    };
    const Case cases[] = {
        {"displayXl", VeltoTextStyles::displayXl(), 32, 700, 1.25, -0.5},
        {"displayLg", VeltoTextStyles::displayLg(), 28, 700, 1.25, -0.3},
        {"displayMd", VeltoTextStyles::displayMd(), 24, 600, 1.3, -0.2},
        {"titleLg", VeltoTextStyles::titleLg(), 20, 600, 1.35, -0.1},
        {"titleMd", VeltoTextStyles::titleMd(), 17, 600, 1.35, 0},
        {"titleSm", VeltoTextStyles::titleSm(), 15, 600, 1.4, 0},
        {"bodyLg", VeltoTextStyles::bodyLg(), 17, 400, 1.55, 0},
        {"bodyMd", VeltoTextStyles::bodyMd(), 15, 400, 1.55, 0},
        {"bodySm", VeltoTextStyles::bodySm(), 13, 400, 1.55, 0},
        {"bodyXs", VeltoTextStyles::bodyXs(), 11, 400, 1.5, 0.1},
        {"labelLg", VeltoTextStyles::labelLg(), 15, 500, 1.2, 0.1},
        {"labelMd", VeltoTextStyles::labelMd(), 13, 500, 1.2, 0.1},
        {"labelSm", VeltoTextStyles::labelSm(), 11, 500, 1.2, 0.2},
        {"chatMessage", VeltoTextStyles::chatMessage(), 16, 400, 1.5, 0},
        {"chatTimestamp", VeltoTextStyles::chatTimestamp(), 11, 400, 1.0, 0.1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.style.family, QStringLiteral("Pretendard")) << c.name;
        EXPECT_DOUBLE_EQ(c.style.size, c.size) << c.name;
        EXPECT_EQ(c.style.weight, c.weight) << c.name;
        EXPECT_DOUBLE_EQ(c.style.height, c.height) << c.name;
        EXPECT_DOUBLE_EQ(c.style.letterSpacing, c.spacing) << c.name;
        // Every size in the table is a whole number, so at scale 1.0 the pixel size equals it
        // exactly.
        const QFont f = c.style.font(1.0);
        EXPECT_EQ(f.pixelSize(), int(c.size)) << c.name;
        EXPECT_EQ(f.weight(), c.weight) << c.name;
        EXPECT_FALSE(f.underline());
    }
}

TEST(VeltoTextStyles, TextScaleIsClampedAndScalesFonts)
{
    EXPECT_DOUBLE_EQ(clampTextScale(2.0), 1.5);
    EXPECT_DOUBLE_EQ(clampTextScale(0.5), 0.85);
    EXPECT_DOUBLE_EQ(clampTextScale(1.2), 1.2);
    // NaN and infinity both fall back to 1.0 rather than being clamped to an end of the range.
    EXPECT_DOUBLE_EQ(clampTextScale(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ(clampTextScale(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(VeltoTextStyles::bodyMd().font(1.5).pixelSize(), 23); // 22.5 rounds up
    // 32 × 0.85 = 27.2, which gives 27.
    EXPECT_EQ(VeltoTextStyles::displayXl().font(0.85).pixelSize(), 27);
}
