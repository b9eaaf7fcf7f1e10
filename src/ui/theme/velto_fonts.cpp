#include "ui/theme/velto_fonts.h"

#include "foundation/process_memory.h"

#include <QDebug>
#include <QFontDatabase>
#include <QResource>

#include <cmath>
#include <thread>

#include <fontconfig/fontconfig.h>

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

struct Registration {
    bool allLoaded = true;
    QString monoFamily;
};

Registration registerFiles()
{
    initVeltoFontResources();
    Registration r;
    for (const QString &file : VeltoFonts::bundledFiles()) {
        const int id = addFont(file);
        if (id < 0) {
            r.allLoaded = false;
            qDebug().noquote() << "[VeltoFonts] could not load" << file;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (file.contains(QLatin1String("FiraCode")) && !families.isEmpty())
            r.monoFamily = families.first();
    }
    return r;
}

// Start-up reads the font configuration and registers the bundled fonts on threads of
// their own (the font database's functions are thread-safe), while the main thread
// connects to the display and builds the container. Both threads end when their work
// is done, which hands their stacks back.
struct BackgroundLoad {
    std::thread configuration;
    std::thread registration;
    Registration result;

    ~BackgroundLoad() { join(); }
    void join()
    {
        if (registration.joinable())
            registration.join(); // it joined the configuration's thread first
        if (configuration.joinable())
            configuration.join();
    }
};
BackgroundLoad g_background;
} // namespace

QStringList VeltoFonts::bundledFiles()
{
    return {QStringLiteral(":/velto/fonts/Pretendard-Regular.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-Medium.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-SemiBold.otf"),
            QStringLiteral(":/velto/fonts/Pretendard-Bold.otf"), QStringLiteral(":/velto/fonts/FiraCode-Regular.ttf")};
}

void VeltoFonts::loadConfigurationInBackground()
{
    if (g_registered || g_background.registration.joinable() || g_background.configuration.joinable())
        return;
    // The configuration is one for the process: a reader that asks while it is being
    // read (Qt's, if something drew text first) reads its own copy and drops it, never
    // takes a half-read one.
    g_background.configuration = std::thread([] { FcInit(); });
}

void VeltoFonts::registerBundledInBackground()
{
    if (g_registered || g_background.registration.joinable())
        return;
    g_background.registration = std::thread([] {
        if (g_background.configuration.joinable())
            g_background.configuration.join();
        g_background.result = registerFiles();
    });
}

bool VeltoFonts::registerBundled()
{
    if (g_registered)
        return g_allLoaded;
    g_registered = true;
    const bool inBackground = g_background.registration.joinable();
    g_background.join();
    const Registration r = inBackground ? std::move(g_background.result) : registerFiles();
    g_allLoaded = r.allLoaded;
    if (!r.monoFamily.isEmpty())
        g_monoFamily = r.monoFamily;
    // Glyphs Pretendard lacks (Hanja, kana) come from Noto CJK; screens that ask for
    // the family by its compact name "FiraCode" get the registered Fira Code.
    QFont::insertSubstitutions(uiFamily(), fallbackFamilies());
    QFont::insertSubstitution(QStringLiteral("FiraCode"), g_monoFamily);
    return g_allLoaded;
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
