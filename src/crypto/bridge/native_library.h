#pragma once
#include <QString>
#include <QStringList>
#include <memory>

namespace velto {

// One opened copy of the native crypto library. It is never closed: session
// handles may give their counts back until the process ends.
class NativeLibrary {
public:
    // The library's file name on this platform.
    static QString fileName();

    // Where the library is looked for, in order. A development build first looks in
    // the directory named by VELTO_CRYPTO_LIB_DIR or, without it, in the build tree
    // relative to the working directory; every build then looks in the
    // application's own folder. The library is always opened by its full path,
    // never by bare name through the system's search order.
    static QStringList searchDirs();

    // Opens the library from the first directory that holds its file, by full path.
    // Throws a LibraryLoadError with the loader's message and the paths tried.
    static std::shared_ptr<NativeLibrary> open(const QStringList &dirs);

    // The address of an exported entry point; an ArgumentError naming the symbol and
    // how the library was opened when it is not exported.
    void *symbol(const char *name) const;

    // How the library was opened: the path opened and the paths tried before it.
    const QString &description() const { return m_description; }

    NativeLibrary(void *handle, QString description) : m_handle(handle), m_description(std::move(description)) {}

private:
    void *m_handle;
    QString m_description;
};

} // namespace velto
