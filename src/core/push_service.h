#pragma once
#include "foundation/failure_reporter.h"
#include "foundation/local_notifications.h"

#include <QString>
#include <QCoroTask>
#include <exception>
#include <functional>
#include <memory>

namespace velto {

// How a failure is handed to diagnostics: the error and its tag.

// Sets up local notifications for a logged-in user. Initialises at most once per
// object; a failure is reported as "push.init" and swallowed (the app works without).
class PushService {
public:
    PushService(std::shared_ptr<LocalNotifications> notifications, ReportFailure report,
                NotificationInitSettings settings = {});

    QCoro::Task<> init();
    bool initialised() const { return m_initialised; }

private:
    std::shared_ptr<LocalNotifications> m_notifications;
    ReportFailure m_report;
    NotificationInitSettings m_settings;
    bool m_initialised = false;
};

// What the notification set-up computes for one session state: without a session it
// finishes at once and touches nothing; with one it builds a new PushService (the
// previous one is dropped) and waits for its init.
class PushInitRunner {
public:
    using FacilityFactory = std::function<std::shared_ptr<LocalNotifications>()>;
    PushInitRunner(FacilityFactory facility, ReportFailure report);

    QCoro::Task<> run(bool hasSession);
    const PushService *current() const { return m_service.get(); }

private:
    FacilityFactory m_facility;
    ReportFailure m_report;
    std::shared_ptr<PushService> m_service;
};

} // namespace velto
