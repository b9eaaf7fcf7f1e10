#include "messaging/heif_library.h"

#include "crypto/bridge/native_errors.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <dlfcn.h>

namespace velto {

namespace {

QMutex g_heifMutex;
QString g_heifFile = HeifLibrary::defaultFile();
std::shared_ptr<const HeifLibrary> g_heifShared;

template <class Fn>
void takeHeifEntry(void *handle, const QString &file, const char *name, Fn &out)
{
    dlerror();
    void *p = dlsym(handle, name);
    if (!p)
        throw LibraryLoadError(QStringLiteral("The HEIF decoder %1 does not export %2").arg(file, QLatin1String(name)));
    out = reinterpret_cast<Fn>(p);
}

} // namespace

QString HeifLibrary::defaultFile() { return QStringLiteral("libheif.so.1"); }

std::shared_ptr<const HeifLibrary> HeifLibrary::open(const QString &file)
{
    // Never closed: a decoder's codec plugins may keep threads of their own.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        throw LibraryLoadError(QStringLiteral("The HEIF decoder %1 could not be loaded: %2")
                                   .arg(file, e ? QString::fromLocal8Bit(e) : QStringLiteral("dlopen failed")));
    }
    auto lib = std::make_shared<HeifLibrary>();
    takeHeifEntry(handle, file, "heif_check_filetype", lib->checkFiletype);
    takeHeifEntry(handle, file, "heif_context_alloc", lib->contextAlloc);
    takeHeifEntry(handle, file, "heif_context_free", lib->contextFree);
    takeHeifEntry(handle, file, "heif_context_set_maximum_image_size_limit", lib->setMaximumImageSizeLimit);
    takeHeifEntry(handle, file, "heif_context_read_from_memory_without_copy", lib->readFromMemoryWithoutCopy);
    takeHeifEntry(handle, file, "heif_context_get_primary_image_handle", lib->primaryImageHandle);
    takeHeifEntry(handle, file, "heif_image_handle_get_width", lib->handleWidth);
    takeHeifEntry(handle, file, "heif_image_handle_get_height", lib->handleHeight);
    takeHeifEntry(handle, file, "heif_image_handle_release", lib->handleRelease);
    takeHeifEntry(handle, file, "heif_decode_image", lib->decodeImage);
    takeHeifEntry(handle, file, "heif_image_get_plane_readonly", lib->planeReadonly);
    takeHeifEntry(handle, file, "heif_image_get_width", lib->imageWidth);
    takeHeifEntry(handle, file, "heif_image_get_height", lib->imageHeight);
    takeHeifEntry(handle, file, "heif_image_release", lib->imageRelease);
    return lib;
}

std::shared_ptr<const HeifLibrary> HeifLibrary::shared()
{
    const QMutexLocker lock(&g_heifMutex);
    if (!g_heifShared)
        g_heifShared = open(g_heifFile);
    return g_heifShared;
}

void HeifLibrary::setFile(const QString &file)
{
    const QMutexLocker lock(&g_heifMutex);
    g_heifFile = file;
    g_heifShared.reset();
}

} // namespace velto
