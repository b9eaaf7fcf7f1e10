/*
 * Builds the two static palettes and a token table that pairs each token name with a member
 * pointer. lerp and operator== visit every token through that table, so they cover whatever
 * VELTO_COLOR_TOKENS lists without naming members. withColorblindAccent swaps four tokens for one
 * blue. lerpColor and cssColor work on single colours.
 */
#include "ui/theme/velto_colors.h"

#include <algorithm>
#include <cmath>

namespace velto {

const std::array<VeltoColors::Token, VeltoColors::kTokenCount> &VeltoColors::tokens()
{
    // Each token expands to {"name", &VeltoColors::name} in list order. kTokenCount must match the
    // number of entries: more entries fail to compile, and fewer would leave trailing Tokens with
    // null member pointers that lerp and operator== would dereference.
    static const std::array<Token, kTokenCount> table = {{
#define VELTO_COLOR_TOKEN(name) {#name, &VeltoColors::name},
        VELTO_COLOR_TOKENS(VELTO_COLOR_TOKEN)
#undef VELTO_COLOR_TOKEN
    }};
    return table;
}

const VeltoColors &VeltoColors::light()
{
    // Built once on first call and returned by reference. Designated initializers must follow
    // declaration order, so this list keeps the token order. Each literal is 0xAARRGGBB, so a
    // leading FF means opaque.
    static const VeltoColors palette{
        .background = argb(0xFFF4F5F7),
        .backgroundSubtle = argb(0xFFEDF0F1),
        .surfaceRaised = argb(0xFFFFFFFF),
        .surface = argb(0xFFFFFFFF),
        .surfaceInset = argb(0xFFE9EDEF),
        .surfaceMuted = argb(0xFFE9EDEF),
        .textPrimary = argb(0xFF15171C),
        .textSecondary = argb(0xFF5A6068),
        .textTertiary = argb(0xFF97A0A8),
        .textDisabled = argb(0xFFAEB6BF),
        .onAccent = argb(0xFFFFFFFF),
        .accentText = argb(0xFF005F73),
        .accent = argb(0xFF005F73),
        .accentHover = argb(0xFF00788F),
        .accentStrong = argb(0xFF004D5E),
        .accentSubtle = argb(0xFFE1EFF1),
        .border = argb(0xFFE2E6EA),
        .borderAccent = argb(0xFF005F73),
        .bubbleMine = argb(0xFF005F73),
        .bubbleMineText = argb(0xFFFFFFFF),
        .bubbleTheirs = argb(0xFFFFFFFF),
        .bubbleTheirsText = argb(0xFF15171C),
        .bubbleSystem = argb(0xFFE9EDEF),
        .bubbleSystemText = argb(0xFF5A6068),
        .roomBubbleMine = argb(0xFFE8EAED),
        .roomBubbleMineText = argb(0xFF2A2A2A),
        .roomBubbleTheirs = argb(0xFFE9EDEF),
        .roomBubbleTheirsText = argb(0xFF15171C),
        .serverEncryptedSurface = argb(0xFFE9EDEF),
        .serverEncryptedText = argb(0xFF5A6068),
        .statusConnected = argb(0xFF3E8C5A),
        .statusAccent = argb(0xFF005F73),
        .accentOverlay = argb(0x14005F73),
        .success = argb(0xFF3E8C5A),
        .danger = argb(0xFFC0392B),
        .warningSurface = argb(0xFFFFF3CD),
        .warningBorder = argb(0xFFFFBD3E),
        .warningText = argb(0xFF856404),
        .caution = argb(0xFFC9780C),
        .callBackground = argb(0xFF0D0A05),
        .workBorder = argb(0xFF3D4558),
        .workBorderStrong = argb(0xFF4E5870),
        .workPanel = argb(0xFF2C3340),
        .workTextMuted = argb(0xFFB0B8CC),
        .workButton = argb(0xFF4E5870),
        .workOnButton = argb(0xFFE8ECF5),
        .workHighlight = argb(0xFF4E5870),
        .workTint = argb(0xFF222733),
        .goldLight = argb(0xFFE0CA90),
        .gold = argb(0xFFC9A84C),
        .shadow = argb(0x14000000),
        .dangerSubtle = argb(0xFFF5D5D2),
    };
    return palette;
}

const VeltoColors &VeltoColors::dark()
{
    // Same order and shape as light(); only the values differ.
    static const VeltoColors palette{
        .background = argb(0xFF14110C),
        .backgroundSubtle = argb(0xFF1C1813),
        .surfaceRaised = argb(0xFF262119),
        .surface = argb(0xFF1C1813),
        .surfaceInset = argb(0xFF14110C),
        .surfaceMuted = argb(0xFF100D09),
        .textPrimary = argb(0xFFF0EAD8),
        .textSecondary = argb(0xFFB0B8CC),
        .textTertiary = argb(0xFF8C7B5E),
        .textDisabled = argb(0xFF6E6248),
        .onAccent = argb(0xFFFFFFFF),
        .accentText = argb(0xFF3AA7BE),
        .accent = argb(0xFF00788F),
        .accentHover = argb(0xFF3AA7BE),
        .accentStrong = argb(0xFF006D82),
        .accentSubtle = argb(0x1F00788F),
        .border = argb(0xFF262119),
        .borderAccent = argb(0xFF00788F),
        .bubbleMine = argb(0xFF2E2820),
        .bubbleMineText = argb(0xFFFAF6F0),
        .bubbleTheirs = argb(0xFF262119),
        .bubbleTheirsText = argb(0xFFF0EAD8),
        .bubbleSystem = argb(0xFF1C1813),
        .bubbleSystemText = argb(0xFFB0B8CC),
        .roomBubbleMine = argb(0xFF3D4558),
        .roomBubbleMineText = argb(0xFFE8ECF5),
        .roomBubbleTheirs = argb(0xFF222733),
        .roomBubbleTheirsText = argb(0xFFE8ECF5),
        .serverEncryptedSurface = argb(0xFF2C3340),
        .serverEncryptedText = argb(0xFFB0B8CC),
        .statusConnected = argb(0xFF3E8C5A),
        .statusAccent = argb(0xFF3AA7BE),
        .accentOverlay = argb(0x1400788F),
        .success = argb(0xFF3E8C5A),
        .danger = argb(0xFFC0392B),
        .warningSurface = argb(0xFF352813),
        .warningBorder = argb(0xFFC9A020),
        .warningText = argb(0xFFF7EECC),
        .caution = argb(0xFFC9780C),
        .callBackground = argb(0xFF0D0A05),
        .workBorder = argb(0xFF3D4558),
        .workBorderStrong = argb(0xFF4E5870),
        .workPanel = argb(0xFF2C3340),
        .workTextMuted = argb(0xFFB0B8CC),
        .workButton = argb(0xFF4E5870),
        .workOnButton = argb(0xFFE8ECF5),
        .workHighlight = argb(0xFF4E5870),
        .workTint = argb(0xFF222733),
        .goldLight = argb(0xFFE0CA90),
        .gold = argb(0xFFC9A84C),
        .shadow = argb(0x0A8B6C3C),
        .dangerSubtle = argb(0xFFF5D5D2),
    };
    return palette;
}

VeltoColors VeltoColors::withColorblindAccent(bool isDark) const
{
    // The caller must pass the darkness that matches this palette, since the blue is picked by
    // isDark alone. The other 48 tokens are copied unchanged.
    const QColor blue = argb(isDark ? kColorblindBlueDark : kColorblindBlueLight);
    VeltoColors copy = *this;
    copy.borderAccent = blue;
    copy.goldLight = blue;
    copy.statusConnected = blue;
    copy.statusAccent = blue;
    return copy;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    const auto channel = [t](int x, int y) {
        // For x=0, y=255, t=0.5, v is 127.5 and lround gives 128. The clamp keeps t outside 0..1
        // in range: t=2 with 0→200 gives 400, which becomes 255.
        const double v = x + (y - x) * t;
        return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    };
    // Alpha is interpolated like the colour channels, not premultiplied.
    const QRgb ra = a.rgba();
    const QRgb rb = b.rgba();
    return QColor(channel(qRed(ra), qRed(rb)), channel(qGreen(ra), qGreen(rb)), channel(qBlue(ra), qBlue(rb)),
                  channel(qAlpha(ra), qAlpha(rb)));
}

VeltoColors VeltoColors::lerp(const VeltoColors &other, double t) const
{
    // out starts default-constructed; the loop overwrites every token listed in the table.
    VeltoColors out;
    for (const Token &token : tokens())
        out.*token.member = lerpColor(this->*token.member, other.*token.member, t);
    return out;
}

bool VeltoColors::operator==(const VeltoColors &other) const
{
    for (const Token &token : tokens()) {
        // Comparing the 8-bit ARGB values means colours built in different specs but with equal
        // channels count as equal.
        if ((this->*token.member).rgba() != (other.*token.member).rgba())
            return false;
    }
    return true;
}

QString cssColor(const QColor &c)
{
    // Alpha is written as its 0..255 integer, not a fraction: QColor(10, 20, 30, 128) gives
    // "rgba(10, 20, 30, 128)".
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace velto
