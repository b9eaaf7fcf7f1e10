/*
 * Turns a brightness and colour palette into the QPalette, style sheet and font that Qt Widgets
 * draw with, and holds the theme in force. buildVeltoTheme pairs the colours with the emotion set
 * for that brightness. The light and dark helpers only choose the base palette and whether to
 * apply the colorblind accent. The theme in force lives in one function-local slot; the accessors
 * return references into it, and setCurrentVeltoTheme overwrites it and then emits changed() from
 * the single notifier.
 */
#include "ui/theme/velto_theme.h"

#include "ui/theme/velto_text_styles.h"

#include <cmath>

namespace velto {

namespace {

QString css(const QColor &c)
{
    // Channels, alpha included, are written as QColor's 0–255 integers, so alpha 128 gives
    // "rgba(r, g, b, 128)" rather than a 0–1 fraction.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QString cssFont(const VeltoTextStyle &style, double scale)
{
    // Same rounding as VeltoTextStyle::font, so style-sheet text and painted text get the same
    // pixel size: labelLg's 15 at scale 1.2 gives 18px. Only family, size and weight are emitted;
    // line height and letter spacing are left out.
    const int px = std::max(1, static_cast<int>(std::lround(style.size * scale)));
    return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
        .arg(style.family)
        .arg(px)
        .arg(style.weight);
}

VeltoTheme &currentSlot()
{
    // Built on first use. The accessors hand out references into this one object, so a reference
    // taken earlier reads the new values after setCurrentVeltoTheme assigns over it.
    static VeltoTheme theme = veltoLightTheme(false);
    return theme;
}

} // namespace

VeltoTheme buildVeltoTheme(Brightness brightness, const VeltoColors &colors)
{
    VeltoTheme theme;
    theme.brightness = brightness;
    theme.colors = colors;
    // The emotion set is copied from the static light or dark set and depends only on brightness,
    // not on the colours passed in.
    theme.emotion = brightness == Brightness::Light ? VeltoEmotionTokens::light() : VeltoEmotionTokens::dark();
    return theme;
}

VeltoTheme veltoLightTheme(bool colorblind)
{
    const VeltoColors &base = VeltoColors::light();
    return buildVeltoTheme(Brightness::Light, colorblind ? base.withColorblindAccent(false) : base);
}

VeltoTheme veltoDarkTheme(bool colorblind)
{
    const VeltoColors &base = VeltoColors::dark();
    return buildVeltoTheme(Brightness::Dark, colorblind ? base.withColorblindAccent(true) : base);
}

QPalette VeltoTheme::palette() const
{
    const VeltoColors &c = colors;
    QPalette p;
    // Every role is first set identically in all three groups. The Disabled overrides must come
    // after the loop, or the loop would overwrite them. Roles not set here keep QPalette's
    // defaults.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.background);
        p.setColor(group, QPalette::WindowText, c.textPrimary);
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::AlternateBase, c.surfaceInset);
        p.setColor(group, QPalette::Text, c.textPrimary);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.textPrimary);
        p.setColor(group, QPalette::Highlight, c.accent);
        p.setColor(group, QPalette::HighlightedText, c.onAccent);
        p.setColor(group, QPalette::PlaceholderText, c.textTertiary);
        p.setColor(group, QPalette::Link, c.accentText);
        p.setColor(group, QPalette::LinkVisited, c.accentText);
        p.setColor(group, QPalette::ToolTipBase, c.surfaceRaised);
        p.setColor(group, QPalette::ToolTipText, c.textPrimary);
        p.setColor(group, QPalette::BrightText, c.onAccent);
        p.setColor(group, QPalette::Light, c.surfaceRaised);
        p.setColor(group, QPalette::Midlight, c.border);
        p.setColor(group, QPalette::Mid, c.border);
        p.setColor(group, QPalette::Dark, c.textDisabled);
        p.setColor(group, QPalette::Shadow, c.shadow);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.textDisabled);
    p.setColor(QPalette::Disabled, QPalette::Text, c.textDisabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.textDisabled);
    p.setColor(QPalette::Disabled, QPalette::Button, c.surfaceMuted);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.surfaceMuted);
    return p;
}

QFont VeltoTheme::font(double textScale) const { return VeltoTextStyles::bodyMd().font(textScale); }

QString VeltoTheme::styleSheet(double scale) const
{
    const VeltoColors &c = colors;
    // Each variant's rules come after the plain QPushButton rules, so where both match with equal
    // weight the variant's values win. Properties a variant leaves out fall through from the plain
    // rules. The scale reaches only font sizes; radii, heights and paddings stay in logical
    // pixels.
    QString s;
    // Text button (the default look of a push button).
    s += QStringLiteral("QPushButton { color: %1; background: transparent; border: none; border-radius: %2px;"
                        " min-height: %3px; padding: 0px 12px; %4 }\n")
             .arg(css(c.textSecondary))
             .arg(kTextButtonRadius)
             .arg(kTextButtonHeight)
             .arg(cssFont(VeltoTextStyles::labelMd(), scale));
    s += QStringLiteral("QPushButton:hover, QPushButton:focus { background: %1; }\n").arg(css(c.accentSubtle));
    s += QStringLiteral("QPushButton:pressed { background: %1; }\n").arg(css(c.accentOverlay));
    s += QStringLiteral("QPushButton:disabled { color: %1; background: transparent; }\n").arg(css(c.textDisabled));
    // Filled button.
    s += QStringLiteral("QPushButton[veltoButton=\"filled\"] { color: %1; background: %2; border: 2px solid %2;"
                        " border-radius: %3px; min-height: %4px; padding: 0px 16px; %5 }\n")
             .arg(css(c.onAccent), css(c.accent))
             .arg(kButtonRadius)
             .arg(kButtonHeight - 4)
             .arg(cssFont(VeltoTextStyles::labelLg(), scale));
    // The filled button's 2px border, in the fill colour, plus a min-height of 52 − 4 = 48 brings
    // its box to kButtonHeight. Hover mixes the accent 8% of the way toward onAccent, and the
    // border follows the background so the edge does not show.
    s += QStringLiteral("QPushButton[veltoButton=\"filled\"]:hover { background: %1; border-color: %1; }\n")
             .arg(css(lerpColor(c.accent, c.onAccent, 0.08)));
    // Focus recolours only the border, so the fill stays the accent and the ring shows in the text
    // colour.
    s += QStringLiteral("QPushButton[veltoButton=\"filled\"]:focus { border-color: %1; }\n").arg(css(c.textPrimary));
    s += QStringLiteral("QPushButton[veltoButton=\"filled\"]:pressed { background: %1; border-color: %1; }\n")
             .arg(css(c.accentStrong));
    s += QStringLiteral(
             "QPushButton[veltoButton=\"filled\"]:disabled { color: %1; background: %2; border-color: %2; }\n")
             .arg(css(c.textDisabled), css(c.surfaceMuted));
    // Outlined button.
    s += QStringLiteral("QPushButton[veltoButton=\"outlined\"] { color: %1; background: transparent;"
                        " border: 1.5px solid %2; border-radius: %3px; min-height: %4px; padding: 0px 16px; %5 }\n")
             .arg(css(c.accentText), css(c.borderAccent))
             .arg(kButtonRadius)
             .arg(kButtonHeight - 4) // the 1.5-pixel border takes 2 pixels of the box on each side
             .arg(cssFont(VeltoTextStyles::labelLg(), scale));
    s += QStringLiteral("QPushButton[veltoButton=\"outlined\"]:hover, QPushButton[veltoButton=\"outlined\"]:focus"
                        " { background: %1; }\n")
             .arg(css(c.accentSubtle));
    s += QStringLiteral("QPushButton[veltoButton=\"outlined\"]:disabled { color: %1; border-color: %1; }\n")
             .arg(css(c.textDisabled));
    // Tab: a pill; the selected (checked) one filled with the accent's tint and
    // outlined in the accent, the focused one outlined in the text colour.
    s += QStringLiteral("QPushButton[veltoButton=\"tab\"] { color: %1; background: transparent;"
                        " border: 1px solid %2; border-radius: 16px; min-height: 32px; padding: 0px 14px; %3 }\n")
             .arg(css(c.textSecondary), css(c.border))
             .arg(cssFont(VeltoTextStyles::labelMd(), scale));
    s += QStringLiteral("QPushButton[veltoButton=\"tab\"]:hover { background: %1; }\n").arg(css(c.backgroundSubtle));
    // Radius 16 on a 32-pixel minimum height rounds the ends into a pill. Checked raises the
    // border to 1.5px and the weight from labelMd's 500 to 600. The focus rule after it replaces
    // the border once more with a 2px text-colour one.
    s += QStringLiteral("QPushButton[veltoButton=\"tab\"]:checked { color: %1; background: %2; border: 1.5px solid %3;"
                        " font-weight: 600; }\n")
             .arg(css(c.accentText), css(c.accentSubtle), css(c.accent));
    s += QStringLiteral("QPushButton[veltoButton=\"tab\"]:focus { border: 2px solid %1; }\n").arg(css(c.textPrimary));
    // Inputs: filled with the surface, outlined, a 2-pixel accent outline when focused.
    s += QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { color: %1; background: %2; border: 1px solid %3;"
                        " border-radius: %4px; padding: 12px 16px; selection-background-color: %5;"
                        " selection-color: %6; }\n")
             .arg(css(c.textPrimary), css(c.surface), css(c.border))
             .arg(kInputRadius)
             .arg(css(c.accent), css(c.onAccent));
    // The border grows from 1 to 2 pixels while the padding shrinks by one on each side (12→11,
    // 16→15), so the text does not shift when focus arrives.
    s += QStringLiteral("QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %1;"
                        " padding: 11px 15px; }\n")
             .arg(css(c.accent));
    s += QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { color: %1; }\n")
             .arg(css(c.textDisabled));
    // Dividers.
    s += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: %1; border: none;"
                        " min-height: 1px; max-height: 1px; }\n")
             .arg(css(c.border));
    // frameShape 4 and 5 are QFrame::HLine and QFrame::VLine. This later rule lifts the 1-pixel
    // height cap for vertical lines, 16777215 being Qt's widget size maximum, and pins their width
    // to 1 instead.
    s += QStringLiteral("QFrame[frameShape=\"5\"] { min-height: 0px; max-height: 16777215px; min-width: 1px;"
                        " max-width: 1px; }\n");
    // App bar, navigation bar and cards named through the "veltoRole" property.
    s += QStringLiteral("QWidget[veltoRole=\"appBar\"] { background: %1; color: %2; }\n")
             .arg(css(c.surface), css(c.textPrimary));
    s += QStringLiteral("QWidget[veltoRole=\"navigationBar\"] { background: %1; min-height: %2px; }\n")
             .arg(css(c.surface))
             .arg(kNavigationBarHeight);
    s += QStringLiteral("QWidget[veltoRole=\"card\"] { background: %1; border-radius: %2px; }\n")
             .arg(css(c.surface))
             .arg(kCardRadius);
    s += QStringLiteral("QToolTip { color: %1; background: %2; border: 1px solid %3; }\n")
             .arg(css(c.textPrimary), css(c.surfaceRaised), css(c.border));
    s += QStringLiteral("QMenu { color: %1; background: %2; border: 1px solid %3; }\n"
                        "QMenu::item:selected { background: %4; }\n")
             .arg(css(c.textPrimary), css(c.surface), css(c.border), css(c.accentSubtle));
    return s;
}

const VeltoTheme &currentVeltoTheme() { return currentSlot(); }
const VeltoColors &veltoColors() { return currentSlot().colors; }
const VeltoEmotionTokens &veltoEmotion() { return currentSlot().emotion; }

void setCurrentVeltoTheme(const VeltoTheme &theme)
{
    // Assigns before emitting, so slots that read veltoColors() already see the new theme. It
    // emits even when the new theme equals the old one.
    currentSlot() = theme;
    emit veltoThemeNotifier()->changed();
}

VeltoThemeNotifier *veltoThemeNotifier()
{
    // One notifier for the process, created on the first call, so screens connect to the same
    // object that setCurrentVeltoTheme emits from.
    static VeltoThemeNotifier notifier;
    return &notifier;
}

} // namespace velto
