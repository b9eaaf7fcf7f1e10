/*
 * Defines the type scale and the one application-wide text scale that turns its logical sizes into
 * fonts. setTextScale clamps a system factor into g_textScale, and font() and lineHeight() read it
 * at call time, so styles obtained earlier follow later scale changes. Each named style is built
 * once, on its first call, through t() with the family from family().
 */
#include "ui/theme/velto_text_styles.h"

#include <algorithm>
#include <cmath>

namespace velto {

namespace {

double g_textScale = 1.0;

VeltoTextStyle t(int weight, double size, double height, double letterSpacing = 0)
{
    return VeltoTextStyle{VeltoTextStyles::family(), size, weight, height, letterSpacing};
}

} // namespace

double clampTextScale(double systemFactor)
{
    // A NaN or infinite factor falls back to 1.0. Finite factors are clamped, so 2.0 becomes 1.5
    // and 0.5 becomes 0.85.
    if (!std::isfinite(systemFactor))
        return 1.0;
    return std::clamp(systemFactor, kMinTextScale, kMaxTextScale);
}

QFont VeltoTextStyle::font() const { return font(VeltoTextStyles::textScale()); }

QFont VeltoTextStyle::font(double scale) const
{
    QFont f(family);
    // Rounded to whole pixels with a floor of 1: bodyMd's 15 at scale 1.5 gives 22.5, which lround
    // makes 23. Letter spacing below is applied unscaled.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setUnderline(false);
    f.setStrikeOut(false);
    return f;
}

// Uses the unrounded scaled size, so it can disagree with the font's pixel size: bodyMd at scale
// 1.0 gives 15 × 1.55 = 23.25.
double VeltoTextStyle::lineHeight() const { return size * VeltoTextStyles::textScale() * height; }

const QString &VeltoTextStyles::family()
{
    static const QString name = QStringLiteral("Pretendard");
    return name;
}

double VeltoTextStyles::textScale() { return g_textScale; }
void VeltoTextStyles::setTextScale(double systemFactor) { g_textScale = clampTextScale(systemFactor); }

// clang-format off
const VeltoTextStyle &VeltoTextStyles::displayXl()     { static const auto s = t(700, 32, 1.25, -0.5); return s; }
const VeltoTextStyle &VeltoTextStyles::displayLg()     { static const auto s = t(700, 28, 1.25, -0.3); return s; }
const VeltoTextStyle &VeltoTextStyles::displayMd()     { static const auto s = t(600, 24, 1.3, -0.2); return s; }
const VeltoTextStyle &VeltoTextStyles::titleLg()       { static const auto s = t(600, 20, 1.35, -0.1); return s; }
const VeltoTextStyle &VeltoTextStyles::titleMd()       { static const auto s = t(600, 17, 1.35); return s; }
const VeltoTextStyle &VeltoTextStyles::titleSm()       { static const auto s = t(600, 15, 1.4); return s; }
const VeltoTextStyle &VeltoTextStyles::bodyLg()        { static const auto s = t(400, 17, 1.55); return s; }
const VeltoTextStyle &VeltoTextStyles::bodyMd()        { static const auto s = t(400, 15, 1.55); return s; }
const VeltoTextStyle &VeltoTextStyles::bodySm()        { static const auto s = t(400, 13, 1.55); return s; }
const VeltoTextStyle &VeltoTextStyles::bodyXs()        { static const auto s = t(400, 11, 1.5, 0.1); return s; }
const VeltoTextStyle &VeltoTextStyles::labelLg()       { static const auto s = t(500, 15, 1.2, 0.1); return s; }
const VeltoTextStyle &VeltoTextStyles::labelMd()       { static const auto s = t(500, 13, 1.2, 0.1); return s; }
const VeltoTextStyle &VeltoTextStyles::labelSm()       { static const auto s = t(500, 11, 1.2, 0.2); return s; }
const VeltoTextStyle &VeltoTextStyles::chatMessage()   { static const auto s = t(400, 16, 1.5); return s; }
const VeltoTextStyle &VeltoTextStyles::chatTimestamp() { static const auto s = t(400, 11, 1.0, 0.1); return s; }
// clang-format on

} // namespace velto
