#include "platform/media/media_module.h"

#include "foundation/library_load_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <dlfcn.h>

namespace velto {

namespace {

QMutex g_mediaModuleMutex;
QString g_mediaModuleFile;
std::atomic<MediaModule *> g_mediaModule{nullptr};

QString mediaModulePath()
{
    if (!g_mediaModuleFile.isEmpty())
        return g_mediaModuleFile;
    // Beside the program only: a module is code, and no other place (the working
    // folder, a variable of the environment) is one the installation vouches for.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return QDir(dir).absoluteFilePath(MediaModule::defaultFile());
}

MediaModule *openMediaModule(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw LibraryLoadError(QStringLiteral("The media module %1 was not found").arg(path));
    // Never closed: GStreamer keeps threads and callbacks into the module until the
    // process ends.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        throw LibraryLoadError(QStringLiteral("The media module %1 could not be loaded: %2")
                                   .arg(path, e ? QString::fromLocal8Bit(e) : QStringLiteral("dlopen failed")));
    }
    dlerror();
    using Entry = MediaModule *(*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, VELTO_MEDIA_MODULE_ENTRY));
    MediaModule *module = entry ? entry() : nullptr;
    if (!module)
        throw LibraryLoadError(QStringLiteral("The media module %1 does not export %2")
                                   .arg(path, QLatin1String(VELTO_MEDIA_MODULE_ENTRY)));
    qDebug().noquote() << "[Media] opened" << path;
    return module;
}

} // namespace

QString MediaModule::defaultFile() { return QStringLiteral("libvelto_media_gst.so"); }

MediaModule &MediaModule::shared()
{
    if (MediaModule *m = g_mediaModule.load())
        return *m;
    const QMutexLocker lock(&g_mediaModuleMutex);
    if (MediaModule *m = g_mediaModule.load())
        return *m;
    MediaModule *m = openMediaModule(mediaModulePath());
    g_mediaModule = m;
    return *m;
}

MediaModule *MediaModule::loaded() { return g_mediaModule.load(); }

void MediaModule::setFile(const QString &file)
{
    const QMutexLocker lock(&g_mediaModuleMutex);
    g_mediaModuleFile = file;
}

bool gstreamerStarted()
{
    MediaModule *m = MediaModule::loaded();
    return m && m->started();
}

int liveMediaPipelines()
{
    MediaModule *m = MediaModule::loaded();
    return m ? m->livePipelines() : 0;
}

void ensureGstreamer() { MediaModule::shared().ensureStarted(); }

QCoro::Task<> ensureGstreamerAsync() { co_await MediaModule::shared().ensureStartedAsync(); }

} // namespace velto
