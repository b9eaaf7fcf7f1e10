// Notification set-up after login, the start-up registration of platform plug-ins,
// and the dictation gate.
#include "core/dictation_gate.h"
#include "foundation/errors.h"
#include "core/push_service.h"
#include "platform/linux_local_notifications.h"
#include "platform/platform_plugins.h"
#include "run_task.h"

#include <QCoroTimer>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

using namespace velto;
using velto::test::runTask;

namespace {

// Records each initialize call (the count and the last settings given) and, when fail is set,
// throws StateError after a short wait.
class FakeNotifications final : public LocalNotifications {
public:
    QCoro::Task<> initialize(NotificationInitSettings settings) override
    {
        ++calls;
        received = settings;
        // The wait suspends initialize, so a second init() created before the first is run
        // overlaps a call that is still in progress.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        // The count and settings are recorded before the throw, so a failing call still shows
        // calls == 1 and what it received.
        if (fail)
            throw StateError(QStringLiteral("notification daemon gone"));
    }
    int calls = 0;
    bool fail = false;
    NotificationInitSettings received;
};

struct Reports {
    ReportFailure fn()
    {
        // Keeps the tag and the errorTypeName of each reported exception and ignores the middle
        // QString; it captures this, so each test declares its Reports before the service or
        // runner holding the callback.
        return [this](std::exception_ptr e, const QString &, const QString &tag) {
            tags << tag;
            types << errorTypeName(e);
        };
    }
    QStringList tags;
    QStringList types;
};

TEST(PushService, InitialisesOnceEvenWhenCalledTwiceAtOnce)
{
    auto facility = std::make_shared<FakeNotifications>();
    Reports reports;
    PushService push(facility, reports.fn());
    EXPECT_FALSE(push.initialised());
    auto first = push.init();
    // Both tasks exist before either runs, so the second starts while the first is suspended in
    // the 5 ms wait; calls must still end at 1.
    auto second = push.init(); // while the first is still running
    runTask(std::move(first));
    runTask(std::move(second));
    // A third init() after the first has finished must not call initialize again.
    runTask(push.init());
    EXPECT_EQ(facility->calls, 1);
    EXPECT_TRUE(push.initialised());
    EXPECT_EQ(facility->received.applicationId, QStringLiteral("velto"));
    EXPECT_TRUE(reports.tags.isEmpty());
}

TEST(PushService, FailureIsReportedAsPushInitAndSwallowed)
{
    auto facility = std::make_shared<FakeNotifications>();
    facility->fail = true;
    Reports reports;
    PushService push(facility, reports.fn());
    // The StateError must not leave init(); it reaches the callback once, tagged push.init.
    EXPECT_NO_THROW(runTask(push.init()));
    EXPECT_EQ(reports.tags, QStringList{QStringLiteral("push.init")});
    EXPECT_EQ(reports.types, QStringList{QStringLiteral("StateError")});
}

TEST(PushService, RunnerTouchesNothingWithoutASessionAndRebuildsPerSession)
{
    int built = 0;
    std::vector<std::shared_ptr<FakeNotifications>> facilities;
    Reports reports;
    PushInitRunner runner(
        [&] {
            ++built;
            facilities.push_back(std::make_shared<FakeNotifications>());
            return facilities.back();
        },
        reports.fn());

    // Without a session the factory is never called and no service is current.
    runTask(runner.run(false));
    EXPECT_EQ(built, 0);
    EXPECT_EQ(runner.current(), nullptr);

    runTask(runner.run(true));
    const PushService *firstService = runner.current();
    ASSERT_NE(firstService, nullptr);
    EXPECT_TRUE(firstService->initialised());

    // Each run(true) builds a fresh service through the factory, so built reaches 2 and the second
    // facility is initialised once.
    runTask(runner.run(true)); // a new session: a new service initialises again
    EXPECT_EQ(built, 2);
    EXPECT_EQ(facilities[1]->calls, 1);

    runTask(runner.run(false)); // logged out: the service is dropped
    EXPECT_EQ(runner.current(), nullptr);
    EXPECT_EQ(built, 2);

    // A throwing factory is handled like a failing initialize: reported once as push.init, nothing
    // thrown; the single tag also shows the earlier runs reported nothing.
    PushInitRunner broken([]() -> std::shared_ptr<LocalNotifications> { throw StateError(QStringLiteral("no bus")); },
                          reports.fn());
    EXPECT_NO_THROW(runTask(broken.run(true)));
    EXPECT_EQ(reports.tags, QStringList{QStringLiteral("push.init")});
}

TEST(PushService, LinuxFacilityNeedsANotificationArea)
{
    auto linux = std::make_shared<LinuxLocalNotifications>();
    Reports reports;
    PushService push(linux, reports.fn());
    runTask(push.init());
    // With a tray that shows messages initialisation succeeds; otherwise the failure is reported.
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        EXPECT_TRUE(linux->initialized());
        EXPECT_TRUE(reports.tags.isEmpty());
    } else { // the offscreen test platform has none
        EXPECT_FALSE(linux->initialized());
        EXPECT_EQ(reports.tags, QStringList{QStringLiteral("push.init")});
    }
}

TEST(PushPlatformPlugins, AFailureIsNamedOnceAndTheRestStillRegister)
{
    QStringList order;
    QStringList debug;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; it
    // reaches the local list through this static pointer.
    static QStringList *sink = nullptr;
    sink = &debug;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { *sink << m; });
    const int failures = registerPlatformPlugins({
        {QStringLiteral("device_info"), [&] { order << "device_info"; }},
        {QStringLiteral("web_view"),
         [&] {
             order << "web_view";
             throw StateError(QStringLiteral("no engine"));
         }},
        {QStringLiteral("local_auth"),
         [&] {
             order << "local_auth";
             throw std::runtime_error("pam missing");
         }},
        {QStringLiteral("url_launcher"), [&] { order << "url_launcher"; }},
    });
    // Restores the earlier handler so later tests log as before.
    qInstallMessageHandler(previous);

    EXPECT_EQ(failures, 2);
    // All four callbacks ran, in the given order, although two threw.
    EXPECT_EQ(order, (QStringList{"device_info", "web_view", "local_auth", "url_launcher"}));
    // One tagged line per failure, in registration order, naming the plug-in and the exception's
    // message.
    const auto lines = debug.filter(QStringLiteral("[PlatformPlugins]"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("web_view") && lines[0].contains("no engine"));
    EXPECT_TRUE(lines[1].contains("local_auth") && lines[1].contains("pam missing"));
}

TEST(PushDictationGate, IsClosedOnEveryCall)
{
    // Checked on three calls, so a closed answer must hold on every call, not only the first.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(runTask(isOnDeviceSttPlatformGateOpen()));
}

} // namespace
