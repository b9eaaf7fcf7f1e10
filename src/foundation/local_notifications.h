#pragma once
#include <QString>
#include <QCoroTask>

namespace velto {

// What the notification facility is told about the application when it starts.
struct NotificationInitSettings {
    QString applicationName = QStringLiteral("Velto");
    // The desktop entry (Linux) / application id the system attributes notices to.
    QString applicationId = QStringLiteral("velto");
};

// The OS's local notifications. This version only initialises the facility;
// nothing shows a notice or receives remote pushes.
class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // Throws when the facility cannot be used on this system.
    virtual QCoro::Task<> initialize(NotificationInitSettings settings) = 0;
};

} // namespace velto
