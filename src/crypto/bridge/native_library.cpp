/*
 * Finds and opens the native crypto library by full path and resolves its entry points, with the
 * platform loader calls kept behind one interface. searchDirs lists the candidate folders, and
 * open walks them and loads the first that holds the file. It records the path opened and the
 * paths tried before it in a description, which a later symbol failure repeats. A load failure
 * raises a LibraryLoadError; a missing export raises an ArgumentError.
 */
#include "crypto/bridge/native_library.h"
#include "foundation/errors.h"
#include "crypto/bridge/native_errors.h"

#include "foundation/build_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velto {

namespace {
// The development build's library directory, relative to the working directory
// (where scripts/run.sh builds).
constexpr char kDevBuildDir[] = "build/app/native";

// Returns the platform handle, or null with error set to the loader's message; it never throws,
// leaving that to open.
void *openByPath(const QString &path, QString *error)
{
#ifdef Q_OS_WIN
    // LOAD_WITH_ALTERED_SEARCH_PATH: the library's own dependencies are looked up
    // next to it, not in the working directory.
    HMODULE h = LoadLibraryExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!h)
        *error = QStringLiteral("LoadLibraryEx error %1").arg(GetLastError());
    return reinterpret_cast<void *>(h);
#else
    // RTLD_NOW resolves every undefined symbol at load time, so a library with unmet dependencies
    // fails here rather than at its first call; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    void *h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror can return null, hence the fixed fallback text.
        const char *e = dlerror();
        *error = e ? QString::fromLocal8Bit(e) : QStringLiteral("dlopen failed");
    }
    return h;
#endif
}
} // namespace

QString NativeLibrary::fileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("velto_crypto_ffi.dll");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("libvelto_crypto_ffi.dylib");
#else
    return QStringLiteral("libvelto_crypto_ffi.so");
#endif
}

QStringList NativeLibrary::searchDirs()
{
    QStringList dirs;
#if VELTO_DEV_BUILD
    const QString env = qEnvironmentVariable("VELTO_CRYPTO_LIB_DIR");
    // An unset variable, or one set to empty, falls back to build/app/native under the current
    // working directory.
    dirs << (env.isEmpty() ? QDir::current().absoluteFilePath(QLatin1String(kDevBuildDir)) : env);
#endif
    // applicationDirPath needs an application object, so without one a non-development build gets
    // an empty list, and open then reports "no directory".
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath();
    return dirs;
}

std::shared_ptr<NativeLibrary> NativeLibrary::open(const QStringList &dirs)
{
    QStringList missing;
    for (const QString &dir : dirs) {
        // Empty entries are skipped and are not listed as tried.
        if (dir.isEmpty())
            continue;
        const QString path = QDir(dir).absoluteFilePath(fileName());
        // A missing file only moves the search on; a file that exists but fails to load ends the
        // search with an error, and later directories are not tried.
        if (!QFileInfo(path).isFile()) {
            missing << path;
            continue;
        }
        // If the development directory lacks the file and the application folder has it, this
        // reads " (not found first: <dev dir>/libvelto_crypto_ffi.so)" on Linux.
        const QString notFound = missing.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (not found first: %1)").arg(missing.join(QStringLiteral(", ")));
        QString error;
        void *handle = openByPath(path, &error);
        if (!handle)
            throw LibraryLoadError(QStringLiteral("The native crypto library could not be loaded: %1; tried %2%3")
                                       .arg(error, path, notFound));
        return std::make_shared<NativeLibrary>(handle, QStringLiteral("opened %1%2").arg(path, notFound));
    }
    throw LibraryLoadError(
        QStringLiteral("The native crypto library %1 was not found; tried: %2")
            .arg(fileName(), missing.isEmpty() ? QStringLiteral("no directory") : missing.join(QStringLiteral(", "))));
}

void *NativeLibrary::symbol(const char *name) const
{
#ifdef Q_OS_WIN
    void *p = reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name));
    const QString error = p ? QString() : QStringLiteral("GetProcAddress error %1").arg(GetLastError());
#else
    // Clears any earlier error, so the dlerror call after dlsym reports only this lookup.
    dlerror();
    void *p = dlsym(m_handle, name);
    const char *e = p ? nullptr : dlerror();
    const QString error = e ? QString::fromLocal8Bit(e) : QStringLiteral("symbol not found");
#endif
    if (!p)
        throw ArgumentError(QStringLiteral("The native crypto library does not export %1 (%2); %3")
                                .arg(QLatin1String(name), error, m_description));
    return p;
}

} // namespace velto
