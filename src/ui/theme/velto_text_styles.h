#pragma once
// The type scale. Every style is Pretendard with no colour of its own: callers
// recolour it. Sizes are logical pixels, multiplied by the application's text scale.
#include <QFont>
#include <QString>

namespace velto {

// The user's system text scale, kept within what the layouts are designed for.
inline constexpr double kMinTextScale = 0.85;
inline constexpr double kMaxTextScale = 1.5;
double clampTextScale(double systemFactor);

struct VeltoTextStyle {
    QString family;
    double size = 0;          // logical pixels before text scaling
    int weight = 400;         // CSS-style weight, 100..900
    double height = 1.0;      // line height as a multiple of the size
    double letterSpacing = 0; // logical pixels

    // The font at the application's current text scale (or at `scale` when given).
    QFont font() const;
    QFont font(double scale) const;
    // Line height in logical pixels at the current text scale.
    double lineHeight() const;

    VeltoTextStyle withWeight(int w) const
    {
        auto s = *this;
        s.weight = w;
        return s;
    }
    VeltoTextStyle withSize(double px) const
    {
        auto s = *this;
        s.size = px;
        return s;
    }
    VeltoTextStyle withHeight(double h) const
    {
        auto s = *this;
        s.height = h;
        return s;
    }
    VeltoTextStyle withLetterSpacing(double ls) const
    {
        auto s = *this;
        s.letterSpacing = ls;
        return s;
    }
    bool operator==(const VeltoTextStyle &) const = default;
};

class VeltoTextStyles {
public:
    static const VeltoTextStyle &displayXl();
    static const VeltoTextStyle &displayLg();
    static const VeltoTextStyle &displayMd();
    static const VeltoTextStyle &titleLg();
    static const VeltoTextStyle &titleMd();
    static const VeltoTextStyle &titleSm();
    static const VeltoTextStyle &bodyLg();
    static const VeltoTextStyle &bodyMd();
    static const VeltoTextStyle &bodySm();
    static const VeltoTextStyle &bodyXs();
    static const VeltoTextStyle &labelLg();
    static const VeltoTextStyle &labelMd();
    static const VeltoTextStyle &labelSm();
    static const VeltoTextStyle &chatMessage();
    static const VeltoTextStyle &chatTimestamp();

    // Application-wide text scale (already clamped by the caller or clamped here).
    static double textScale();
    static void setTextScale(double systemFactor);

    static const QString &family();
};

} // namespace velto
