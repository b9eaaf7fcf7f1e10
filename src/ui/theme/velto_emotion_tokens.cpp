/*
 * Builds the two fixed emotion token sets and blends or compares them. makeSet fills every field
 * from one table of literals and takes only goldSurface and goldText from its arguments. light()
 * and dark() each call it once and keep the result in a function-local static, so the returned
 * reference points at the same object on every call. lerp starts from a copy of this set and
 * overwrites every colour and double field; operator== checks every field, durations included.
 */
#include "ui/theme/velto_emotion_tokens.h"

#include "ui/theme/velto_colors.h"

namespace velto {

using namespace std::chrono_literals;

namespace {

// All other fields are identical in both sets, so light and dark differ only in these two colours.
// A field added here must also be added to lerp and operator==, or it is never blended or
// compared.
VeltoEmotionTokens makeSet(QRgb goldSurface, QRgb goldText)
{
    return VeltoEmotionTokens{
        .goldAccent = argb(0xFFC9A020),
        .goldAccentOpacity = 0.6,
        .goldSurface = argb(goldSurface),
        .goldText = argb(goldText),
        .sealGlow = argb(0x99C9A84C),
        .sealGlowBlur = 24.0,
        .trustOk = argb(0xFF3E8C5A),
        .trustCaution = argb(0xFFC9A020),
        .trustAlert = argb(0xFFC0392B),
        .trustSurface = argb(0xFF1A1209),
        .trustText = argb(0xFFFAF6F0),
        .trustTitle = argb(0xFFD4B86A),
        .trustMuted = argb(0xFFAAAAAA),
        .workBackground = argb(0xFF1A1F29),
        .workSurface = argb(0xFF222733),
        .workText = argb(0xFFE8ECF5),
        .workAccent = argb(0xFF00788F),
        .lifeAccent = argb(0xFFC9A020),
        .sealGreen = argb(0xFF3E8C5A),
        .sealAmber = argb(0xFFC9A020),
        .sealRed = argb(0xFFC0392B),
        .breathScaleMin = 1.0,
        .breathScaleMax = 1.02,
        .breathPeriod = 2s,
        .longPeriod = 8s,
        .longPeriodAlt = 8s,
        .quickDuration = 200ms,
        .sealBreathMin = 1.0,
        .sealBreathMax = 1.04,
        .sealBreathPeriod = 3s,
        .sizeXl = 80.0,
        .sizeXs = 4.0,
        .sizeLg = 48.0,
        .sizeMd = 44.0,
    };
}

// Unclamped linear blend: t = 0 gives a, t = 1 gives b, and t = 0.5 from 1.0 to 1.04 gives 1.02. A
// t outside 0..1 extrapolates, so t = 2 from 4.0 to 80.0 gives 156.0.
double lerpNumber(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

const VeltoEmotionTokens &VeltoEmotionTokens::light()
{
    // Initialised once, on the first call; dark() passes this set's goldSurface value as its own
    // goldText.
    static const VeltoEmotionTokens set = makeSet(0xFFF7EECC, 0xFF7A5C10);
    return set;
}

const VeltoEmotionTokens &VeltoEmotionTokens::dark()
{
    static const VeltoEmotionTokens set = makeSet(0xFF352813, 0xFFF7EECC);
    return set;
}

VeltoEmotionTokens VeltoEmotionTokens::lerp(const VeltoEmotionTokens &o, double t) const
{
    // Because durations are only copied, a.lerp(b, 1.0) equals b under operator== only when their
    // durations already match. Between light() and dark() every double is the same, so such a
    // blend changes only the colour fields.
    VeltoEmotionTokens r = *this; // durations are kept as they are
    const auto c = [t](const QColor &a, const QColor &b) { return lerpColor(a, b, t); };
    r.goldAccent = c(goldAccent, o.goldAccent);
    r.goldAccentOpacity = lerpNumber(goldAccentOpacity, o.goldAccentOpacity, t);
    r.goldSurface = c(goldSurface, o.goldSurface);
    r.goldText = c(goldText, o.goldText);
    r.sealGlow = c(sealGlow, o.sealGlow);
    r.sealGlowBlur = lerpNumber(sealGlowBlur, o.sealGlowBlur, t);
    r.trustOk = c(trustOk, o.trustOk);
    r.trustCaution = c(trustCaution, o.trustCaution);
    r.trustAlert = c(trustAlert, o.trustAlert);
    r.trustSurface = c(trustSurface, o.trustSurface);
    r.trustText = c(trustText, o.trustText);
    r.trustTitle = c(trustTitle, o.trustTitle);
    r.trustMuted = c(trustMuted, o.trustMuted);
    r.workBackground = c(workBackground, o.workBackground);
    r.workSurface = c(workSurface, o.workSurface);
    r.workText = c(workText, o.workText);
    r.workAccent = c(workAccent, o.workAccent);
    r.lifeAccent = c(lifeAccent, o.lifeAccent);
    r.sealGreen = c(sealGreen, o.sealGreen);
    r.sealAmber = c(sealAmber, o.sealAmber);
    r.sealRed = c(sealRed, o.sealRed);
    r.breathScaleMin = lerpNumber(breathScaleMin, o.breathScaleMin, t);
    r.breathScaleMax = lerpNumber(breathScaleMax, o.breathScaleMax, t);
    r.sealBreathMin = lerpNumber(sealBreathMin, o.sealBreathMin, t);
    r.sealBreathMax = lerpNumber(sealBreathMax, o.sealBreathMax, t);
    r.sizeXl = lerpNumber(sizeXl, o.sizeXl, t);
    r.sizeXs = lerpNumber(sizeXs, o.sizeXs, t);
    r.sizeLg = lerpNumber(sizeLg, o.sizeLg, t);
    r.sizeMd = lerpNumber(sizeMd, o.sizeMd, t);
    return r;
}

bool VeltoEmotionTokens::operator==(const VeltoEmotionTokens &o) const
{
    // Colours are compared by their packed 8-bit ARGB value, so QColors holding the same channels
    // in different colour specs, or differing only below 8-bit precision, count as equal. Doubles
    // and durations are compared exactly, with no tolerance.
    const auto same = [](const QColor &a, const QColor &b) { return a.rgba() == b.rgba(); };
    return same(goldAccent, o.goldAccent) && goldAccentOpacity == o.goldAccentOpacity &&
           same(goldSurface, o.goldSurface) && same(goldText, o.goldText) && same(sealGlow, o.sealGlow) &&
           sealGlowBlur == o.sealGlowBlur && same(trustOk, o.trustOk) && same(trustCaution, o.trustCaution) &&
           same(trustAlert, o.trustAlert) && same(trustSurface, o.trustSurface) && same(trustText, o.trustText) &&
           same(trustTitle, o.trustTitle) && same(trustMuted, o.trustMuted) && same(workBackground, o.workBackground) &&
           same(workSurface, o.workSurface) && same(workText, o.workText) && same(workAccent, o.workAccent) &&
           same(lifeAccent, o.lifeAccent) && same(sealGreen, o.sealGreen) && same(sealAmber, o.sealAmber) &&
           same(sealRed, o.sealRed) && breathScaleMin == o.breathScaleMin && breathScaleMax == o.breathScaleMax &&
           breathPeriod == o.breathPeriod && longPeriod == o.longPeriod && longPeriodAlt == o.longPeriodAlt &&
           quickDuration == o.quickDuration && sealBreathMin == o.sealBreathMin && sealBreathMax == o.sealBreathMax &&
           sealBreathPeriod == o.sealBreathPeriod && sizeXl == o.sizeXl && sizeXs == o.sizeXs && sizeLg == o.sizeLg &&
           sizeMd == o.sizeMd;
}

} // namespace velto
