#pragma once
// The fonts the application ships: Pretendard (UI text, Hangul included) and
// Fira Code (addresses, hashes), with Noto CJK as the fallback for other CJK text.
#include <QFont>
#include <QString>
#include <QStringList>

namespace velto {

class VeltoFonts {
public:
    // Registers the bundled fonts with the font database once; later calls do nothing.
    // Answers whether every bundled font loaded. Call it on the thread that draws: Qt
    // keeps resolved fonts per thread and registering clears only this thread's, so a
    // font resolved elsewhere before it would keep its fallback. The start registers
    // them right after the first frame, which draws no text (`VeltoApp`); whatever
    // draws or measures text before that frame calls this first.
    static bool registerBundled();
    static bool isRegistered();

    static QString uiFamily();   // "Pretendard"
    static QString monoFamily(); // the registered family of Fira Code
    // The families tried, in order, when a glyph is missing from Pretendard.
    static QStringList fallbackFamilies();
    // Resource paths of the bundled font files.
    static QStringList bundledFiles();
    // A monospace font (Fira Code) at the given pixel size.
    static QFont mono(double pixelSize);
    // Drops the pages of the bundled font files that drawing has brought into memory
    // (the files lie read-only in the program; a page comes back from it when a
    // glyph not yet drawn needs it). Answers the bytes dropped.
    static qsizetype releaseMappedData();
};

} // namespace velto
