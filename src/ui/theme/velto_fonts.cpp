#include "ui/theme/velto_fonts.h"

#include "foundation/process_memory.h"

#include <QDebug>
#include <QFontDatabase>
#include <QResource>

#include <cmath>

// Resources compiled into a static library are only linked in when referenced.
static void initVeltoFontResources() { Q_INIT_RESOURCE(velto_fonts); }

namespace velto {

namespace {
bool g_registered = false;
bool g_allLoaded = false;
QString g_monoFamily = QStringLiteral("Fira Code");
// The font files are stored uncompressed in the executable, so their bytes are
// handed to the font database in place. Registering by resource path would copy
// each file to the heap, and Qt reads the file once more for every face it opens:
// several megabytes of resident memory for the Pretendard weights alone.
int addFont(const QString &file)
{
    const QResource resource(file);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size()));
    return QFontDatabase::addApplicationFont(file);
}
} // namespace

QStringList VeltoFonts::bundledFiles()
{
    return {QStringLiteral(":/velto/fonts/Pretendard-Regular.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-Medium.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-SemiBold.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-Bold.otf"), QStringLiteral(":/velto/fonts/FiraCode-Regular.ttf")};
}

bool VeltoFonts::isRegistered() { return g_registered; }

bool VeltoFonts::registerBundled()
{
    if (g_registered)
        return g_allLoaded;
    g_registered = true;
    initVeltoFontResources();
    bool all = true;
    for (const QString &file : bundledFiles()) {
        const int id = addFont(file);
        if (id < 0) {
            all = false;
            qDebug().noquote() << "[VeltoFonts] could not load" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (file.contains(QLatin1String("FiraCode")) && !families.isEmpty())
            g_monoFamily = families.first();
    }
    g_allLoaded = all;
    // Glyphs Pretendard lacks (Hanja, kana) come from Noto CJK; screens that ask for
    // the family by its compact name "FiraCode" get the registered Fira Code.
    QFont::insertSubstitutions(uiFamily(), fallbackFamilies());
    QFont::insertSubstitution(QStringLiteral("FiraCode"), g_monoFamily);
    return all;
}

QString VeltoFonts::uiFamily() { return QStringLiteral("Pretendard"); }
QString VeltoFonts::monoFamily() { return g_monoFamily; }

QStringList VeltoFonts::fallbackFamilies()
{
    return {QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans KR"), QStringLiteral("Malgun Gothic")};
}

qsizetype VeltoFonts::releaseMappedData()
{
    qsizetype dropped = 0;
    for (const QString &file : bundledFiles()) {
        const QResource resource(file);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression)
            dropped += releaseCleanPages(resource.data(), resource.size());
    }
    return dropped;
}

QFont VeltoFonts::mono(double pixelSize)
{
    QFont f(monoFamily());
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return f;
}

} // namespace velto
