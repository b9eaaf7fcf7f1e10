#include "platform/on_demand_module.h"

#include "foundation/library_load_error.h"
#include "foundation/system_library.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace velto {

OnDemandModuleBase::OnDemandModuleBase(const char *what, const char *entry, const char *defaultFile, const char *tag,
                                       CallEntry call)
    : m_what(what), m_entry(entry), m_defaultFile(defaultFile), m_tag(tag), m_call(call)
{}

void OnDemandModuleBase::setFile(const QString &file)
{
    const QMutexLocker lock(&m_mutex);
    m_file = file;
}

void *OnDemandModuleBase::backend()
{
    if (void *b = m_backend.load())
        return b;
    const QMutexLocker lock(&m_mutex);
    if (void *b = m_backend.load())
        return b;
    QString path = m_file;
    if (path.isEmpty()) {
        // Beside the program only: a module is code, and no other place (the working
        // folder, a variable of the environment) is one the installation vouches for.
        const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
        path = QDir(dir).absoluteFilePath(QLatin1String(m_defaultFile));
    }
    const QString what = QLatin1String(m_what);
    if (!QFileInfo(path).isFile())
        throw LibraryLoadError(QStringLiteral("The %1 %2 was not found").arg(what, path));
    const SystemLibrary module = SystemLibrary::open(path, QStringLiteral("The ") + what);
    void *symbol = nullptr;
    module.take(m_entry, symbol);
    void *b = m_call(symbol);
    if (!b)
        throw LibraryLoadError(QStringLiteral("The %1 %2 does not export %3").arg(what, path, QLatin1String(m_entry)));
    qDebug().noquote() << QStringLiteral("[%1] opened").arg(QLatin1String(m_tag)) << path;
    m_backend = b;
    return b;
}

} // namespace velto
