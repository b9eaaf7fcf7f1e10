#include "platform/linux_local_notifications.h"
#include "foundation/errors.h"

#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace velto {

QCoro::Task<> LinuxLocalNotifications::initialize(NotificationInitSettings settings)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        throw StateError(QStringLiteral("no notification area on this desktop (platform \"%1\")")
                             .arg(QGuiApplication::platformName()));
    // The desktop attributes notices to the application through its desktop entry.
    if (QGuiApplication::desktopFileName().isEmpty())
        QGuiApplication::setDesktopFileName(settings.applicationId);
    m_initialized = true;
    co_return;
}

} // namespace velto
