#include "core/error_reporter.h"
#include "core/device_platform.h"
#include "foundation/errors.h"
#include "foundation/json.h"
#include "foundation/rest_client.h"
#include "core/rest_service.h"
#include "foundation/scrub.h"

#include "foundation/build_config.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QThread>

namespace velto {

namespace {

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
    if (info.deviceModel.isEmpty())
        throw StateError(QStringLiteral("the host name is unknown"));
    info.osVersion = osVersionText();
    return info;
}

ErrorReporter::ErrorReporter(QString baseUrl, DiagnosticDeviceInfoSource deviceInfo, std::shared_ptr<Clock> clock,
                             QObject *parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_source(std::move(deviceInfo)),
      m_clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
    const QString unknown = QStringLiteral("unknown");
    m_info = {unknown, unknown, unknown, unknown};
}

ErrorReporter::~ErrorReporter() = default;

void ErrorReporter::init()
{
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

    RestOptions options = standardRestOptions(m_baseUrl);
    options.connectTimeoutMs = 5000;
    options.receiveTimeoutMs = 5000;
    ++m_pending;
    // The coroutine owns its client and body; the reporter may go away meanwhile.
    [](RestClient client, QByteArray payload, QPointer<ErrorReporter> self) -> QCoro::Task<> {
        try {
            co_await client.send("POST", QStringLiteral("/diagnostics/error"), payload);
        } catch (...) {
            // A record that cannot be sent is lost, silently: reporting it would
            // only produce another record that cannot be sent.
        }
        if (self)
            --self->m_pending;
    }(RestClient(std::move(options)), std::move(body), QPointer<ErrorReporter>(this));
}

} // namespace velto
