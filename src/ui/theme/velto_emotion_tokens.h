#pragma once
// Mood values of the design system: colours, numbers and durations. The light and
// dark sets differ only in goldSurface and goldText.
#include <QColor>
#include <chrono>

namespace velto {

struct VeltoEmotionTokens {
    using Duration = std::chrono::milliseconds;

    QColor goldAccent;
    double goldAccentOpacity = 0;
    QColor goldSurface;
    QColor goldText;
    QColor sealGlow;
    double sealGlowBlur = 0;
    QColor trustOk;
    QColor trustCaution;
    QColor trustAlert;
    QColor trustSurface;
    QColor trustText;
    QColor trustTitle;
    QColor trustMuted;
    QColor workBackground;
    QColor workSurface;
    QColor workText;
    QColor workAccent;
    QColor lifeAccent;
    // The caller seal's colours, the same in both themes.
    QColor sealGreen;
    QColor sealAmber;
    QColor sealRed;
    double breathScaleMin = 0;
    double breathScaleMax = 0;
    Duration breathPeriod{0};
    Duration longPeriod{0};
    Duration longPeriodAlt{0};
    Duration quickDuration{0};
    double sealBreathMin = 0;
    double sealBreathMax = 0;
    Duration sealBreathPeriod{0};
    double sizeXl = 0;
    double sizeXs = 0;
    double sizeLg = 0;
    double sizeMd = 0;

    static const VeltoEmotionTokens &light();
    static const VeltoEmotionTokens &dark();

    // Colours channel by channel, numbers a + (b - a) * t; durations keep this set's.
    VeltoEmotionTokens lerp(const VeltoEmotionTokens &other, double t) const;

    bool operator==(const VeltoEmotionTokens &other) const;
    bool operator!=(const VeltoEmotionTokens &other) const { return !(*this == other); }
};

} // namespace velto
