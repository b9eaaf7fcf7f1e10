/*
 * Loads libheif at run time and shares one table of its entry points per process. shared() opens
 * the library under a mutex on first use and caches the table. setFile() changes which file is
 * opened and drops the cache, so the next shared() opens again.
 */
#include "messaging/heif_library.h"

#include "foundation/system_library.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace velto {

namespace {

// Guards both the file name and the cached table.
QMutex g_heifMutex;
QString g_heifFile = HeifLibrary::defaultFile();
std::shared_ptr<const HeifLibrary> g_heifShared;

} // namespace

QString HeifLibrary::defaultFile() { return QStringLiteral("libheif.so.1"); }

std::shared_ptr<const HeifLibrary> HeifLibrary::open(const QString &file)
{
    // Never closed: a decoder's codec plugins may keep threads of their own.
    const SystemLibrary heif = SystemLibrary::open(file, QStringLiteral("The HEIF decoder"));
    auto lib = std::make_shared<HeifLibrary>();
    heif.take("heif_check_filetype", lib->checkFiletype);
    heif.take("heif_context_alloc", lib->contextAlloc);
    heif.take("heif_context_free", lib->contextFree);
    heif.take("heif_context_set_maximum_image_size_limit", lib->setMaximumImageSizeLimit);
    heif.take("heif_context_read_from_memory_without_copy", lib->readFromMemoryWithoutCopy);
    heif.take("heif_context_get_primary_image_handle", lib->primaryImageHandle);
    heif.take("heif_image_handle_get_width", lib->handleWidth);
    heif.take("heif_image_handle_get_height", lib->handleHeight);
    heif.take("heif_image_handle_release", lib->handleRelease);
    heif.take("heif_decode_image", lib->decodeImage);
    heif.take("heif_image_get_plane_readonly", lib->planeReadonly);
    heif.take("heif_image_get_width", lib->imageWidth);
    heif.take("heif_image_get_height", lib->imageHeight);
    heif.take("heif_image_release", lib->imageRelease);
    return lib;
}

std::shared_ptr<const HeifLibrary> HeifLibrary::shared()
{
    const QMutexLocker lock(&g_heifMutex);
    // When open throws, nothing is assigned, so the cache stays empty and the next call tries
    // again.
    if (!g_heifShared)
        g_heifShared = open(g_heifFile);
    return g_heifShared;
}

void HeifLibrary::setFile(const QString &file)
{
    const QMutexLocker lock(&g_heifMutex);
    g_heifFile = file;
    // Holders of the old pointer keep their copy; only the cache forgets it.
    g_heifShared.reset();
}

} // namespace velto
