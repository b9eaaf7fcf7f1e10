/*
 * Picks the platform name at compile time: fixed words for Windows, Linux and macOS, otherwise the
 * kernel type in lower case.
 */
#include "core/device_platform.h"

#include <QSysInfo>
#include <QtGlobal>

namespace velto {

QString devicePlatformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType().toLower();
#endif
}

} // namespace velto
