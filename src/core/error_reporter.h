#pragma once
#include "foundation/clock.h"
#include "foundation/failure_reporter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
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

// How much the reporter sends, whatever its callers report: a flood of failures
// (a hostile peer can cause one per message) must not turn into a flood of requests.
struct DiagnosticsLimits {
    // The same tag, error type and message again within this window is counted, not sent.
    qint64 duplicateWindowMs = 60'000;
    // Records that may go out in a burst, and how often one more is allowed after it
    // (10 a minute); records beyond that are dropped and counted.
    int burst = 10;
    qint64 refillMs = 6'000;
    // Requests at once, and records waiting for one of them; beyond that, dropped.
    int maxInFlight = 2;
    int maxQueued = 16;
};

// Sends a diagnostic record for errors the code catches or that escape, so that
// operators see failures in the field. It never disturbs its caller: nothing is
// sent before `init` collected the device data, the message and stack are scrubbed
// of credentials, every failure of its own is silent, and what it sends is
// de-duplicated and rate-limited (DiagnosticsLimits).
class ErrorReporter : public QObject, public FailureReporter {
    Q_OBJECT
public:
    // The API base URL ("http://host/v1"), where the
    // device data comes from, and the clock of `client_ts`.
    ErrorReporter(QString baseUrl, DiagnosticDeviceInfoSource deviceInfo, std::shared_ptr<Clock> clock = nullptr,
                  QObject *parent = nullptr, DiagnosticsLimits limits = {});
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

    // Records posted and not yet answered, and records waiting to be posted.
    int pendingReports() const { return m_inFlight + int(m_queue.size()); }
    // Repeats counted instead of sent, and records dropped by the rate or queue limits.
    qint64 suppressedReports() const { return m_suppressed; }
    qint64 droppedReports() const { return m_dropped; }

    // The device data of this machine: platform name, host name, OS version, and
    // the build's version "+" build number.
    static DiagnosticDeviceInfo collectSystemDeviceInfo();

private:
    QString m_baseUrl;
    DiagnosticDeviceInfoSource m_source;
    std::shared_ptr<Clock> m_clock;
    DiagnosticDeviceInfo m_info;
    std::atomic<bool> m_enabled = false;

    // Whether a record may go out now (de-duplication and rate); counts it otherwise.
    bool admit(const QString &errorType, const QString &message, const QString &feature);
    void post(QByteArray body);
    void pump();

    DiagnosticsLimits m_limits;
    // Key (a digest of tag, type and message) -> when it was last sent.
    QHash<QByteArray, qint64> m_lastSent;
    double m_tokens = 0;
    qint64 m_tokensAtMs = 0;
    std::deque<QByteArray> m_queue;
    int m_inFlight = 0;
    qint64 m_suppressed = 0;
    qint64 m_dropped = 0;
};

} // namespace velto
