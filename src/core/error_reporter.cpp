/*
 * Turns failures into JSON diagnostic records and posts them to "/diagnostics/error" under the
 * base URL. init fills the device data from the source once and only then enables reporting.
 * report reduces an exception to a type and a text and hands them to reportText, which moves to
 * the reporter's thread, asks admit about duplicates and the token allowance, builds the scrubbed
 * record, then posts, queues or drops it. Each post runs as a detached coroutine; when it ends, it
 * lowers the in-flight count and calls pump for queued records.
 */
#include "core/error_reporter.h"
#include "core/device_platform.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"
#include "foundation/scrub.h"

#include "foundation/build_config.h"
#include "foundation/task_helper.h"

#include <QCryptographicHash>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QThread>

namespace velto {

namespace {

// On non-Windows builds an empty kernel version throws, which keeps init from enabling reporting.
QString osVersionText()
{
#if defined(Q_OS_WIN)
    const auto v = QOperatingSystemVersion::current();
    return QStringLiteral("Windows %1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
#else
    const QString kernel = QSysInfo::kernelVersion();
    if (kernel.isEmpty())
        throw StateError(QStringLiteral("the kernel version is unknown"));
    return QStringLiteral("Linux ") + kernel;
#endif
}

} // namespace

DiagnosticDeviceInfo ErrorReporter::collectSystemDeviceInfo()
{
    DiagnosticDeviceInfo info;
    info.platform = devicePlatformName();
    info.appVersion = QStringLiteral(VELTO_APP_VERSION "+" VELTO_APP_BUILD_NUMBER);
    info.deviceModel = QSysInfo::machineHostName();
    // An empty host name throws too, so init with this source leaves reporting off.
    if (info.deviceModel.isEmpty())
        throw StateError(QStringLiteral("the host name is unknown"));
    info.osVersion = osVersionText();
    return info;
}

// The allowance starts full at burst tokens and is measured from the clock's time at construction;
// a null clock means the system clock.
ErrorReporter::ErrorReporter(QString baseUrl, DiagnosticDeviceInfoSource deviceInfo, std::shared_ptr<Clock> clock,
                             QObject *parent, DiagnosticsLimits limits)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_source(std::move(deviceInfo)),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>()), m_limits(limits), m_tokens(limits.burst),
      m_tokensAtMs(m_clock->nowMs())
{
    const QString unknown = QStringLiteral("unknown");
    m_info = {unknown, unknown, unknown, unknown};
}

ErrorReporter::~ErrorReporter() = default;

void ErrorReporter::init()
{
    // Runs once: after a success it returns early, and without a source reporting is never
    // enabled.
    if (m_enabled || !m_source)
        return;
    try {
        DiagnosticDeviceInfo info = m_source();
        m_info = std::move(info);
        m_enabled = true;
    } catch (...) {
        // Stays disabled for the rest of the run; nothing is sent.
    }
}

void ErrorReporter::report(std::exception_ptr error, const QString &stack, const QString &feature)
{
    if (!m_enabled)
        return;
    QString type, message;
    try {
        type = errorTypeName(error);
        message = errorText(error);
    } catch (...) {
        return;
    }
    reportText(type, message, stack, feature);
}

void ErrorReporter::reportText(const QString &errorType, const QString &message, const QString &stack,
                               const QString &feature)
{
    if (!m_enabled)
        return;
    // The framework's message hook may run on any thread; the network manager
    // belongs to the reporter's thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, errorType, message, stack, feature] { reportText(errorType, message, stack, feature); },
            Qt::QueuedConnection);
        return;
    }
    // Decided before anything is built: a flood costs a digest per record, no more.
    if (!admit(errorType, message, feature))
        return;
    QByteArray body;
    try {
        Json record = Json::object();
        record["platform"] = ss(m_info.platform);
        record["device_model"] = ss(m_info.deviceModel);
        record["os_version"] = ss(m_info.osVersion);
        record["app_version"] = ss(m_info.appVersion);
        record["feature"] = ss(feature);
        record["error_type"] = ss(errorType);
        record["message"] = ss(scrubDiagnosticText(message));
        record["stack"] = ss(scrubDiagnosticText(stack));
        record["client_ts"] = ss(m_clock->nowUtc().toUTC().toString(Qt::ISODateWithMs));
        body = dumpJson(record);
    } catch (...) {
        return;
    }
    // Up to maxInFlight requests run at once; the rest wait in a queue of at most maxQueued, and
    // anything beyond that is counted as dropped.
    if (m_inFlight < m_limits.maxInFlight)
        post(std::move(body));
    else if (int(m_queue.size()) < m_limits.maxQueued)
        m_queue.push_back(std::move(body));
    else
        ++m_dropped;
}

bool ErrorReporter::admit(const QString &errorType, const QString &message, const QString &feature)
{
    const qint64 now = m_clock->nowMs();
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Each part is followed by a NUL byte, so where the parts split matters: feature "ab" with
    // type "c" hashes differently from "a" with "bc".
    for (const QString *part : {&feature, &errorType, &message}) {
        digest.addData(part->toUtf8());
        digest.addData(QByteArrayView("\0", 1));
    }
    const QByteArray key = digest.result();
    const auto seen = m_lastSent.constFind(key);
    // A repeat inside the window does not refresh the stored time, so with the default 60 s window
    // a record repeating every 10 s goes out once a minute.
    if (seen != m_lastSent.constEnd() && now - *seen < m_limits.duplicateWindowMs) {
        ++m_suppressed;
        return false;
    }
    // The allowance grows by one every refill period, up to the burst.
    if (m_limits.refillMs > 0) {
        // Example: with a 6000 ms refill and 3000 ms since the last refill, 0.5 is added, so an
        // empty allowance admits the next record 6 s later. A period of zero or less disables
        // refilling and leaves only the initial burst.
        m_tokens = std::min<double>(m_limits.burst, m_tokens + double(now - m_tokensAtMs) / double(m_limits.refillMs));
        m_tokensAtMs = now;
    }
    if (m_tokens < 1) {
        ++m_dropped;
        return false;
    }
    m_tokens -= 1;
    // Only keys still inside their window are worth keeping.
    if (m_lastSent.size() >= 1024) {
        for (auto it = m_lastSent.begin(); it != m_lastSent.end();)
            it = now - *it >= m_limits.duplicateWindowMs ? m_lastSent.erase(it) : std::next(it);
    }
    m_lastSent.insert(key, now);
    return true;
}

void ErrorReporter::post(QByteArray body)
{
    RestOptions options = standardRestOptions(m_baseUrl);
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 5000;
    ++m_inFlight;
    // The coroutine owns its client and body; the reporter may go away meanwhile.
    detach([](RestClient client, QByteArray payload, QPointer<ErrorReporter> self) -> QCoro::Task<> {
        try {
            co_await client.send("POST", QStringLiteral("/diagnostics/error"), payload);
        } catch (...) {
            // A record that cannot be sent is lost, silently: reporting it would
            // only produce another record that cannot be sent.
        }
        // The pointer is null if the reporter was destroyed; the counters are then left alone.
        if (self) {
            --self->m_inFlight;
            self->pump();
        }
    }(RestClient(std::move(options)), std::move(body), QPointer<ErrorReporter>(this)));
}

void ErrorReporter::pump()
{
    // Posts queued bodies oldest first until the in-flight limit is reached again.
    while (m_inFlight < m_limits.maxInFlight && !m_queue.empty()) {
        QByteArray next = std::move(m_queue.front());
        m_queue.pop_front();
        post(std::move(next));
    }
}

} // namespace velto
