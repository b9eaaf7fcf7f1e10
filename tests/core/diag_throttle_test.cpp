// The diagnostics reporter under a flood: repeats are counted instead of sent,
// bursts are capped, and no more than a few records wait at any time.
#include "core/error_reporter.h"
#include "foundation/clock.h"
#include "foundation/errors.h"
#include "fake_diagnostics.h"
#include "fake_service.h"
#include "run_task.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace velto;
using namespace velto::test;

namespace {

DiagnosticDeviceInfo device() { return {QStringLiteral("linux"), QStringLiteral("d"), QStringLiteral("L"), {"1"}}; }

struct DiagThrottle : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(service.start()); }
    QList<Json> &sent() { return service.state<FakeDiagnosticsState>().errorReports; }
    void report(ErrorReporter &r, const QString &message, const QString &tag = QStringLiteral("zone.uncaught"))
    {
        r.report(std::make_exception_ptr(FormatError(message)), {}, tag);
    }
    bool settle(ErrorReporter &r)
    {
        return runUntil([&] { return r.pendingReports() == 0; }, 10000);
    }

    FakeService service;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

} // namespace

TEST_F(DiagThrottle, RepeatsWithinTheWindowAreCountedNotSent)
{
    ErrorReporter reporter(service.apiBase(), device, clock);
    reporter.init();
    // Ten thousand identical bad frames: one record, at once, without freezing.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 10'000; ++i)
        report(reporter, QStringLiteral("websocket frame: \"payload\" is not an object"));
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_LE(reporter.pendingReports(), 1);
    ASSERT_TRUE(settle(reporter));
    EXPECT_EQ(sent().size(), 1);
    EXPECT_EQ(reporter.suppressedReports(), 9'999);

    // The same message under another tag is another record; after the window the
    // first one goes out again.
    report(reporter, QStringLiteral("websocket frame: \"payload\" is not an object"), QStringLiteral("kt.gossip"));
    clock->advance(59'000);
    report(reporter, QStringLiteral("websocket frame: \"payload\" is not an object"));
    clock->advance(1'000);
    report(reporter, QStringLiteral("websocket frame: \"payload\" is not an object"));
    ASSERT_TRUE(settle(reporter));
    ASSERT_EQ(sent().size(), 3);
    EXPECT_EQ(sent()[1]["feature"], "kt.gossip");
    EXPECT_EQ(reporter.suppressedReports(), 10'000);
}

TEST_F(DiagThrottle, BurstsAreCappedAndTheAllowanceComesBack)
{
    ErrorReporter reporter(service.apiBase(), device, clock);
    reporter.init();
    // 1,000 different messages at once: the burst goes out, the rest is dropped.
    for (int i = 0; i < 1'000; ++i)
        report(reporter, QStringLiteral("bad frame %1").arg(i));
    EXPECT_LE(reporter.pendingReports(), DiagnosticsLimits{}.maxInFlight + DiagnosticsLimits{}.maxQueued);
    ASSERT_TRUE(settle(reporter));
    EXPECT_EQ(sent().size(), DiagnosticsLimits{}.burst);
    EXPECT_EQ(reporter.droppedReports(), 1'000 - DiagnosticsLimits{}.burst);

    // One more every refill period: a minute later, ten more.
    clock->advance(6'000);
    report(reporter, QStringLiteral("later a"));
    report(reporter, QStringLiteral("later b"));
    clock->advance(54'000);
    for (int i = 0; i < 20; ++i)
        report(reporter, QStringLiteral("much later %1").arg(i));
    ASSERT_TRUE(settle(reporter));
    EXPECT_EQ(sent().size(), DiagnosticsLimits{}.burst + 1 + 9);
}

TEST_F(DiagThrottle, OnlyAFewRequestsAtOnceTheRestWaitsInABoundedQueue)
{
    DiagnosticsLimits limits;
    limits.burst = 100;
    limits.maxInFlight = 2;
    limits.maxQueued = 5;
    ErrorReporter reporter(service.apiBase(), device, clock, nullptr, limits);
    reporter.init();
    service.delayNext("POST", QStringLiteral("/v1/diagnostics/error"), 100, 100);
    for (int i = 0; i < 20; ++i)
        report(reporter, QStringLiteral("slow %1").arg(i));
    EXPECT_EQ(reporter.pendingReports(), 7); // two posted, five waiting
    EXPECT_EQ(reporter.droppedReports(), 13);
    ASSERT_TRUE(settle(reporter));
    EXPECT_EQ(sent().size(), 7);
}
