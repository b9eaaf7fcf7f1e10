#pragma once
// The colour palette of the design system: 52 named tokens, a light and a dark set.
#include <QColor>
#include <array>

namespace velto {

// Every token, in palette order. Adding a token here adds it to the struct, the
// token table, interpolation and equality at once.
// clang-format off
#define VELTO_COLOR_TOKENS(X) \
    X(background) \
    X(backgroundSubtle) \
    X(surfaceRaised) \
    X(surface) \
    X(surfaceInset) \
    X(surfaceMuted) \
    X(textPrimary) \
    X(textSecondary) \
    X(textTertiary) \
    X(textDisabled) \
    X(onAccent) \
    X(accentText) \
    X(accent) \
    X(accentHover) \
    X(accentStrong) \
    X(accentSubtle) \
    X(border) \
    X(borderAccent) \
    X(bubbleMine) \
    X(bubbleMineText) \
    X(bubbleTheirs) \
    X(bubbleTheirsText) \
    X(bubbleSystem) \
    X(bubbleSystemText) \
    X(roomBubbleMine) \
    X(roomBubbleMineText) \
    X(roomBubbleTheirs) \
    X(roomBubbleTheirsText) \
    X(serverEncryptedSurface) \
    X(serverEncryptedText) \
    X(statusConnected) \
    X(statusAccent) \
    X(accentOverlay) \
    X(success) \
    X(danger) \
    X(warningSurface) \
    X(warningBorder) \
    X(warningText) \
    X(caution) \
    X(callBackground) \
    X(workBorder) \
    X(workBorderStrong) \
    X(workPanel) \
    X(workTextMuted) \
    X(workButton) \
    X(workOnButton) \
    X(workHighlight) \
    X(workTint) \
    X(goldLight) \
    X(gold) \
    X(shadow) \
    X(dangerSubtle)
// clang-format on

// An immutable-by-convention value: copy it and assign the tokens to change (the copy-with).
struct VeltoColors {
#define VELTO_COLOR_MEMBER(name) QColor name;
    VELTO_COLOR_TOKENS(VELTO_COLOR_MEMBER)
#undef VELTO_COLOR_MEMBER

    static constexpr int kTokenCount = 52;
    struct Token {
        const char *name;
        QColor VeltoColors::*member;
    };
    static const std::array<Token, kTokenCount> &tokens();

    static const VeltoColors &light();
    static const VeltoColors &dark();

    // The one blue that replaces the four colour-blind sensitive tokens.
    static constexpr QRgb kColorblindBlueLight = 0xFF1A6FD4;
    static constexpr QRgb kColorblindBlueDark = 0xFF5AA0F0;
    // A copy in which borderAccent, goldLight, statusConnected and statusAccent are blue.
    VeltoColors withColorblindAccent(bool isDark) const;

    // Every token interpolated channel by channel (ARGB) at t.
    VeltoColors lerp(const VeltoColors &other, double t) const;

    bool operator==(const VeltoColors &other) const;
    bool operator!=(const VeltoColors &other) const { return !(*this == other); }
};

// Channel-wise linear interpolation of two colours, as the theme animation uses it.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// A colour from a 32-bit ARGB value, alpha included.
inline QColor argb(QRgb value) { return QColor::fromRgba(value); }

// A colour as a style sheet value, alpha included.
QString cssColor(const QColor &c);

} // namespace velto
