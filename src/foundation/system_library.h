#pragma once
// A system library opened on its first use instead of being linked into the program:
// the loader then neither maps nor relocates it (nor the libraries it brings) before
// the first window, for a feature a start may never reach. Only the entry points
// the caller names are taken. The library stays open for the process: some keep
// threads or state of their own.
#include "foundation/library_load_error.h"

#include <QString>

namespace velto {

class SystemLibrary {
public:
    // Opens `file` (a name the loader looks up, or a path). `what` names the library
    // in errors ("The HEIF decoder"). Throws LibraryLoadError when it cannot be opened.
    static SystemLibrary open(const QString &file, const QString &what);

    // The entry point or object `name`, as `T`. Throws LibraryLoadError when the
    // library lacks it.
    template <class T>
    void take(const char *name, T &out) const
    {
        out = reinterpret_cast<T>(symbol(name)); // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    }

private:
    SystemLibrary(void *handle, QString file, QString what);
    void *symbol(const char *name) const;

    void *m_handle;
    QString m_file;
    QString m_what;
};

} // namespace velto
