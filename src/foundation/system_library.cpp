/*
 * Opens a shared library with dlopen and looks up its symbols with dlsym; each failure becomes a
 * LibraryLoadError naming the library's role and file.
 */
#include "foundation/system_library.h"

#include <QFile>
#include <dlfcn.h>
#include <utility>

namespace velto {

SystemLibrary::SystemLibrary(void *handle, QString file, QString what)
    : m_handle(handle), m_file(std::move(file)), m_what(std::move(what))
{}

SystemLibrary SystemLibrary::open(const QString &file, const QString &what)
{
    // RTLD_NOW resolves all symbols at open, so an unresolvable one fails here, not at a first
    // call.
    void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        throw LibraryLoadError(QStringLiteral("%1 %2 could not be loaded: %3")
                                   .arg(what, file, e ? QString::fromLocal8Bit(e) : QStringLiteral("dlopen failed")));
    }
    return SystemLibrary(handle, file, what);
}

void *SystemLibrary::symbol(const char *name) const
{
    // Clears a stale error state before the lookup.
    dlerror();
    void *p = dlsym(m_handle, name);
    if (!p)
        throw LibraryLoadError(QStringLiteral("%1 %2 does not export %3").arg(m_what, m_file, QLatin1String(name)));
    return p;
}

} // namespace velto
