#pragma once
#include "foundation/local_notifications.h"

namespace velto {

// Linux: notices go through the desktop's status area (StatusNotifierItem or the
// freedesktop tray), which Qt's system tray reaches; without one there is nowhere
// to show them and initialisation fails.
class LinuxLocalNotifications final : public LocalNotifications {
public:
    QCoro::Task<> initialize(NotificationInitSettings settings) override;
    bool initialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};

} // namespace velto
