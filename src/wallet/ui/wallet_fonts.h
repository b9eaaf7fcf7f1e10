#pragma once
// The monospace font of addresses and hashes.
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

namespace velto {

// "FiraCode", or the system's fixed font where it did not load, at `pixelSize` and
// without ligatures: Fira Code would otherwise draw "0x" as "0×", and an address must
// read exactly as it will be copied.
inline QFont walletMonoFont(int pixelSize)
{
    QFont mono(QStringLiteral("FiraCode"));
    if (!QFontInfo(mono).fixedPitch())
        mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setStyleStrategy(QFont::PreferNoShaping);
    mono.setPixelSize(pixelSize);
    return mono;
}

} // namespace velto
