#include "foundation/api_exception.h"
#include "foundation/clock.h"
#include "core/error_reporter.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "fake_diagnostics.h"
#include "fake_service.h"
#include "run_task.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

DiagnosticDeviceInfo testDevice()
{
    return {QStringLiteral("linux"), QStringLiteral("desk-7"), QStringLiteral("Linux 6.1.0"),
            QStringLiteral("1.0.0+1")};
}

class ErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // A failure of the reporter itself must never surface anywhere.
        setUncaughtHandler([this](std::exception_ptr, const QString &tag) { uncaught << tag; });
    }
    void TearDown() override { setUncaughtHandler({}); }

    FakeDiagnosticsState &diag() { return service.state<FakeDiagnosticsState>(); }
    bool settle(ErrorReporter &r)
    {
        return runUntil([&] { return r.pendingReports() == 0; }, 8000);
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    QStringList uncaught;
};

} // namespace

TEST_F(ErrorReporterTest, RecordHasKeysInOrderScrubbedTextsAndNoBearer)
{
    ErrorReporter reporter(service.apiBase(), testDevice, clock);
    reporter.init();
    ASSERT_TRUE(reporter.isEnabled());
    clock->advance(1234);

    reporter.report(std::make_exception_ptr(StateError(QStringLiteral("sign-in failed\nwith password=hunter2"))),
                    QStringLiteral("#0 Session::loadToken()\n#1 main()"), QStringLiteral("account.session"));
    ASSERT_TRUE(settle(reporter));

    const auto requests = service.requestsTo("POST", QStringLiteral("/v1/diagnostics/error"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].header("Authorization").isEmpty());
    EXPECT_EQ(requests[0].header("Content-Type"), QByteArray("application/json"));

    const Json body = parseJson(requests[0].body);
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "device_model", "os_version", "app_version", "feature",
                                              "error_type", "message", "stack", "client_ts"}));
    EXPECT_EQ(body["platform"], "linux");
    EXPECT_EQ(body["device_model"], "desk-7");
    EXPECT_EQ(body["os_version"], "Linux 6.1.0");
    EXPECT_EQ(body["app_version"], "1.0.0+1");
    EXPECT_EQ(body["feature"], "account.session");
    EXPECT_EQ(body["error_type"], "StateError");
    EXPECT_EQ(body["message"], "sign-in failed\nwith [REDACTED]");
    EXPECT_EQ(body["stack"], "#0 Session::load[REDACTED]\n#1 main()");
    EXPECT_EQ(body["client_ts"], "2026-01-01T00:00:01.234Z");
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(ErrorReporterTest, NoStackIsSentAsEmptyTextAndHttpFailuresKeepTheirType)
{
    ErrorReporter reporter(service.apiBase(), testDevice, clock);
    reporter.init();
    reporter.report(
        std::make_exception_ptr(ApiException(ApiException::Kind::BadResponse, 500, "{}", QStringLiteral("GET /x"))),
        QString(), QStringLiteral("devices.list"));
    ASSERT_TRUE(settle(reporter));
    ASSERT_EQ(diag().errorReports.size(), 1);
    const Json &body = diag().errorReports[0];
    EXPECT_EQ(body["stack"], "");
    EXPECT_EQ(body["error_type"], "ApiException");
    EXPECT_NE(qs(body["message"].get<std::string>()).indexOf(QStringLiteral("500")), -1);
}

TEST_F(ErrorReporterTest, NothingIsSentBeforeInitOrWhenDeviceDataFails)
{
    ErrorReporter reporter(service.apiBase(), testDevice, clock);
    EXPECT_EQ(reporter.deviceInfo().platform, QStringLiteral("unknown"));
    // Dropped, not queued for later.
    reporter.report(std::make_exception_ptr(StateError(QStringLiteral("early"))), {}, QStringLiteral("zone.uncaught"));
    reporter.init();
    reporter.report(std::make_exception_ptr(StateError(QStringLiteral("late"))), {}, QStringLiteral("zone.uncaught"));
    ASSERT_TRUE(settle(reporter));
    ASSERT_EQ(diag().errorReports.size(), 1);
    EXPECT_EQ(diag().errorReports[0]["message"], "late");

    int calls = 0;
    ErrorReporter broken(service.apiBase(), [&calls]() -> DiagnosticDeviceInfo {
        ++calls;
        throw StateError(QStringLiteral("no host name"));
    });
    broken.init();
    EXPECT_FALSE(broken.isEnabled());
    EXPECT_EQ(broken.deviceInfo().deviceModel, QStringLiteral("unknown"));
    broken.report(std::make_exception_ptr(StateError(QStringLiteral("x"))), {}, QStringLiteral("zone.uncaught"));
    EXPECT_EQ(broken.pendingReports(), 0);
    spin(50);
    EXPECT_EQ(diag().errorReports.size(), 1);
    EXPECT_EQ(calls, 1);
}

TEST_F(ErrorReporterTest, SendFailuresAreSilent)
{
    ErrorReporter reporter(service.apiBase(), testDevice, clock);
    reporter.init();
    const auto err = std::make_exception_ptr(StateError(QStringLiteral("x")));

    diag().reportFailureStatus = 503;
    reporter.report(err, {}, QStringLiteral("a.status"));
    ASSERT_TRUE(settle(reporter));
    diag().reportFailureStatus.reset();

    ErrorReporter unreachable(QStringLiteral("http://127.0.0.1:1/v1"), testDevice, clock);
    unreachable.init();
    unreachable.report(err, {}, QStringLiteral("a.unreachable"));
    ASSERT_TRUE(settle(unreachable));

    // One failed record loses only itself.
    reporter.report(err, {}, QStringLiteral("a.after"));
    ASSERT_TRUE(settle(reporter));
    EXPECT_EQ(diag().errorReports.size(), 2);
    EXPECT_EQ(diag().errorReports.last()["feature"], "a.after");
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(ErrorReporterTest, ReportFromAnotherThreadIsSentFromTheReportersThread)
{
    ErrorReporter reporter(service.apiBase(), testDevice, clock);
    reporter.init();
    std::unique_ptr<QThread> worker(QThread::create([&reporter] {
        reporter.reportText(QStringLiteral("QtCritical"), QStringLiteral("from a worker"), {},
                            QStringLiteral("framework.error"));
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    ASSERT_TRUE(runUntil([&] { return diag().errorReports.size() == 1; }));
    EXPECT_EQ(diag().errorReports[0]["feature"], "framework.error");
    EXPECT_EQ(diag().errorReports[0]["error_type"], "QtCritical");
    ASSERT_TRUE(settle(reporter));
}

TEST_F(ErrorReporterTest, ReporterDestroyedWhileSending)
{
    auto *reporter = new ErrorReporter(service.apiBase(), testDevice, clock);
    reporter->init();
    service.delayNext("POST", QStringLiteral("/v1/diagnostics/error"), 100);
    reporter->report(std::make_exception_ptr(StateError(QStringLiteral("x"))), {}, QStringLiteral("a.b"));
    delete reporter;
    ASSERT_TRUE(runUntil([&] { return diag().errorReports.size() == 1; }));
    spin(150);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST(ErrorReporterSystem, CollectsThisMachine)
{
    const DiagnosticDeviceInfo info = ErrorReporter::collectSystemDeviceInfo();
#if defined(Q_OS_WIN)
    EXPECT_EQ(info.platform, QStringLiteral("windows"));
    EXPECT_TRUE(info.osVersion.startsWith(QStringLiteral("Windows ")));
#else
    EXPECT_EQ(info.platform, QStringLiteral("linux"));
    EXPECT_TRUE(info.osVersion.startsWith(QStringLiteral("Linux ")));
#endif
    EXPECT_FALSE(info.deviceModel.isEmpty());
    EXPECT_TRUE(info.appVersion.contains(QLatin1Char('+')));
}
