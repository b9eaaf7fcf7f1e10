// Test main: a QApplication on the offscreen platform, with the shared widgets'
// application-wide rules in force; the tests run from inside its live event loop,
// so sockets, timers and coroutines behave as in the app.
#include "ui/widgets/plain_text_labels.h"

#include <QApplication>
#include <QFontDatabase>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

// VELTO_LEAK_CHECK: a sanitizer build, which links the leak checker in.
#ifdef VELTO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The drain after the last test: at least this long, then on in slices for as long
// as the event loop still delivers events, up to the cap.
constexpr int kDrainMs = 150;
constexpr int kDrainSliceMs = 50;
constexpr int kDrainCapMs = 2000;

// Counts the events it delivers, so the drain can tell a busy loop from an idle one.
class TestApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        delivered.fetch_add(1, std::memory_order_relaxed);
        return QApplication::notify(receiver, event);
    }
    std::atomic<long> delivered{0};
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    velto::installPlainTextLabels(&app);
    QApplication::setApplicationName(QStringLiteral("velto-tests"));
    // Closing a test window must not end the event loops that tests are waiting in.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VELTO_LEAK_CHECK
    {
        // Loading the font configuration leaves a few blocks of its parse unreachable
        // for the life of the process. Loaded here with leak tracking off, they never
        // reach the leak check: each one found there is matched against the
        // suppressions by symbolizing its stack, a quarter of a second per test.
        __lsan::ScopedDisabler untracked;
        (void)QFontDatabase::families();
    }
#endif
    int rc = 1;
    int drained = 0;
    long seen = 0;
    // Requests that a test left in flight (a screen closed mid-call) still answer
    // from the loopback server: let them finish, as they would in the running
    // program, before the leak check counts their coroutine frames. A loaded
    // machine runs them late, so the drain lasts while events still flow.
    QTimer drain;
    drain.setInterval(kDrainSliceMs);
    QObject::connect(&drain, &QTimer::timeout, &app, [&] {
        drained += kDrainSliceMs;
        const long now = app.delivered.load(std::memory_order_relaxed);
        // A quiet slice delivers only this timer's own event.
        const bool quiet = now - seen <= 1;
        seen = now;
        if (drained >= kDrainCapMs || (drained >= kDrainMs && quiet))
            QApplication::exit(rc);
    });
    QTimer::singleShot(0, &app, [&] {
        rc = RUN_ALL_TESTS();
        seen = app.delivered.load(std::memory_order_relaxed);
        drain.start();
    });
    QApplication::exec();
#ifdef VELTO_LEAK_CHECK
    // Leaks are counted here, while the thread pools' threads are still alive. Qt's
    // threads are detached: at exit the pools' destruction waits for their work, not
    // for each thread to be gone, and a thread still on its way out holds its
    // per-thread data where the exit-time check does not look (it would report that
    // data, now and then, as leaked). The check at exit is then skipped.
    __lsan_do_leak_check();
#endif
    return rc;
}
