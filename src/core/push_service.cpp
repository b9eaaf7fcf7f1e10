/*
 * Sets up local notifications for a session and sends every failure to a reporter under the tag
 * "push.init". PushInitRunner builds a new facility and PushService for each run with a session,
 * dropping the previous service first. PushService::init awaits the facility's initialize once.
 * Without a supplied reporter, both fall back to reportUncaught.
 */
#include "core/push_service.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"

namespace velto {

namespace {
// An empty reporter becomes one that passes only the error and the tag to reportUncaught, ignoring
// the middle text.
ReportFailure orDefault(ReportFailure report)
{
    if (report)
        return report;
    return [](std::exception_ptr e, const QString &, const QString &tag) { reportUncaught(std::move(e), tag); };
}
} // namespace

PushService::PushService(std::shared_ptr<LocalNotifications> notifications, ReportFailure report,
                         NotificationInitSettings settings)
    : m_notifications(std::move(notifications)), m_report(orDefault(std::move(report))), m_settings(std::move(settings))
{}

QCoro::Task<> PushService::init()
{
    if (m_initialised)
        co_return;
    m_initialised = true; // set first: a second call during the first does nothing
    // Copies keep the facility and the reporter alive across the await.
    auto facility = m_notifications;
    auto report = m_report;
    try {
        if (!facility)
            throw StateError(QStringLiteral("no local-notification facility"));
        co_await facility->initialize(m_settings);
    } catch (...) {
        report(std::current_exception(), {}, QStringLiteral("push.init"));
    }
}

PushInitRunner::PushInitRunner(FacilityFactory facility, ReportFailure report)
    : m_facility(std::move(facility)), m_report(orDefault(std::move(report)))
{}

QCoro::Task<> PushInitRunner::run(bool hasSession)
{
    // Dropped before the session check, so a run without a session leaves current() null.
    m_service.reset();
    if (!hasSession)
        co_return;
    std::shared_ptr<LocalNotifications> facility;
    try {
        // A missing factory gives a null facility, which PushService::init then reports as a
        // StateError.
        facility = m_facility ? m_facility() : nullptr;
    } catch (...) {
        m_report(std::current_exception(), {}, QStringLiteral("push.init"));
        co_return;
    }
    // No settings are passed, so the service uses default NotificationInitSettings.
    auto service = std::make_shared<PushService>(std::move(facility), m_report);
    m_service = service;
    co_await service->init();
}

} // namespace velto
