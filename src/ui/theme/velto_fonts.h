#pragma once
// The fonts the application ships: Pretendard (UI text, Hangul included) and
// Fira Code (addresses, hashes), with Noto CJK as the fallback for other CJK text.
#include <QFont>
#include <QString>
#include <QStringList>

namespace velto {

class VeltoFonts {
public:
    // Starts reading the system's font configuration on a thread of its own: it is
    // most of the font database's first use, and nothing the application object sets
    // up (the display connection, the platform plugins) needs it. First thing in main.
    static void loadConfigurationInBackground();
    // Starts registering the bundled fonts on a thread of its own, after the
    // configuration is read. Needs the application object. Until registerBundled()
    // returns, this thread must not draw or measure text in the bundled families: Qt
    // keeps its resolved fonts per thread, and one resolved before the registration
    // would keep its fallback.
    static void registerBundledInBackground();
    // Registers the bundled fonts with the font database once (or waits for the
    // registration started in the background); later calls do nothing. Answers
    // whether every bundled font loaded.
    static bool registerBundled();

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
