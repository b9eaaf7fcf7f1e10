#pragma once
// Themes: a palette and emotion set turned into what Qt Widgets draw with (a
// QPalette, the application style sheet and the application font). Screens read
// the theme in force through veltoColors() / veltoEmotion() and repaint when
// veltoThemeNotifier() emits changed().
#include "ui/theme/velto_colors.h"
#include "ui/theme/velto_emotion_tokens.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

namespace velto {

enum class Brightness { Light, Dark };

struct VeltoTheme {
    Brightness brightness = Brightness::Light;
    VeltoColors colors;
    VeltoEmotionTokens emotion;

    bool isDark() const { return brightness == Brightness::Dark; }

    // Widget palette: window = background, base = surface, highlight = accent, ...
    QPalette palette() const;
    // Component rules (buttons, inputs, cards, dividers) at the given text scale.
    QString styleSheet(double textScale) const;
    // The application font: Pretendard at the body size.
    QFont font(double textScale) const;

    bool operator==(const VeltoTheme &o) const
    {
        return brightness == o.brightness && colors == o.colors && emotion == o.emotion;
    }
    bool operator!=(const VeltoTheme &o) const { return !(*this == o); }

    // Component metrics shared by the style sheet and painted widgets.
    static constexpr int kNavigationBarHeight = 64;
    static constexpr int kNavigationIndicatorAlpha = 31;
    static constexpr int kCardRadius = 12;
    static constexpr int kCardElevation = 2;
    static constexpr int kButtonHeight = 52;
    static constexpr int kButtonRadius = 14;
    static constexpr int kTextButtonHeight = 44;
    static constexpr int kTextButtonRadius = 8;
    static constexpr int kInputRadius = 8;
    static constexpr double kDividerThickness = 0.5;
};

// The theme for a brightness and palette; the emotion set follows the brightness.
VeltoTheme buildVeltoTheme(Brightness brightness, const VeltoColors &colors);
VeltoTheme veltoLightTheme(bool colorblind);
VeltoTheme veltoDarkTheme(bool colorblind);

// The theme in force (the light theme until one is applied).
const VeltoTheme &currentVeltoTheme();
const VeltoColors &veltoColors();
const VeltoEmotionTokens &veltoEmotion();
// Replaces the theme in force and notifies (does not touch the application; see ThemeController).
void setCurrentVeltoTheme(const VeltoTheme &theme);

// Emits changed() after the theme in force or the text scale changed.
class VeltoThemeNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};
VeltoThemeNotifier *veltoThemeNotifier();

// Button look set through the dynamic property "veltoButton": "filled", "outlined" or
// "text" (a button without the property gets the text look).
inline constexpr const char *kButtonVariantProperty = "veltoButton";

} // namespace velto
