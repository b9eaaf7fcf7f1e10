#pragma once
// The work screens' fixed palette: they keep these colours whatever the theme or
// its colour-blind accent.
#include <QColor>

namespace velto::wp {

inline QColor page() { return QColor(0x1A, 0x1F, 0x29); }
inline QColor lowSurface() { return QColor(0x22, 0x27, 0x33); }
inline QColor surface() { return QColor(0x2C, 0x33, 0x40); }
inline QColor raisedSurface() { return QColor(0x3D, 0x45, 0x58); }
inline QColor muted() { return QColor(0x55, 0x60, 0x7A); }
inline QColor tertiaryText() { return QColor(0x6A, 0x74, 0x90); }
inline QColor secondaryText() { return QColor(0x88, 0x90, 0xA8); }
inline QColor lightText() { return QColor(0xB0, 0xB8, 0xCC); }
inline QColor primaryText() { return QColor(0xE8, 0xEC, 0xF5); }
inline QColor teal() { return QColor(0x00, 0x78, 0x8F); }
inline QColor gold() { return QColor(0xD4, 0xB8, 0x6A); }
inline QColor deepGold() { return QColor(0xC9, 0xA8, 0x4C); }
inline QColor green() { return QColor(0x3E, 0x8C, 0x5A); }
inline QColor amber() { return QColor(0xC9, 0x78, 0x0C); }
inline QColor red() { return QColor(0xC0, 0x39, 0x2B); }

// `c` at `alpha` (0..1) opacity.
inline QColor faded(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace velto::wp
