#pragma once
#include "foundation/clock.h"
#include "foundation/failure_reporter.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace velto {

// What a diagnostic record says about the device and the build.
struct DiagnosticDeviceInfo {
    QString platform;
    QString deviceModel;
    QString osVersion;
    QString appVersion;
};

// Collects the device data; throws when any part cannot be collected.
using DiagnosticDeviceInfoSource = std::function<DiagnosticDeviceInfo()>;

// Sends a diagnostic record for errors the code catches or that escape, so that
// operators see failures in the field. It never disturbs its caller: nothing is
// sent before `init` collected the device data, the message and stack are scrubbed
// of credentials, and every failure of its own is silent.
class ErrorReporter : public QObject, public FailureReporter {
    Q_OBJECT
public:
    // The API base URL ("http://host/v1"), where the
    // device data comes from, and the clock of `client_ts`.
    ErrorReporter(QString baseUrl, DiagnosticDeviceInfoSource deviceInfo, std::shared_ptr<Clock> clock = nullptr,
                  QObject *parent = nullptr);
    ~ErrorReporter() override;

    // Collects the device data once; enables reporting when all of it was collected,
    // otherwise reporting stays off for this run. Never throws.
    void init();
    bool isEnabled() const { return m_enabled; }
    const DiagnosticDeviceInfo &deviceInfo() const { return m_info; }

    // Fire and forget: posts one record with the scrubbed message and stack under
    // `feature` ("area.event"). Does nothing before `init` succeeded.
    void report(std::exception_ptr error, const QString &stack, const QString &feature) override;
    // The same for failures that are not exceptions (the framework's own messages).
    void reportText(const QString &errorType, const QString &message, const QString &stack,
                    const QString &feature) override;

    // Records posted and not yet answered.
    int pendingReports() const { return m_pending; }

    // The device data of this machine: platform name, host name, OS version, and
    // the build's version "+" build number.
    static DiagnosticDeviceInfo collectSystemDeviceInfo();

private:
    QString m_baseUrl;
    DiagnosticDeviceInfoSource m_source;
    std::shared_ptr<Clock> m_clock;
    DiagnosticDeviceInfo m_info;
    std::atomic<bool> m_enabled = false;
    int m_pending = 0;
};

} // namespace velto
