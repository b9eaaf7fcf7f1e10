// Test main: a QApplication on the offscreen platform; the tests run from inside
// its live event loop, so sockets, timers and coroutines behave as in the app.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
constexpr int kDrainMs = 150;
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velto-tests"));
    // Closing a test window must not end the event loops that tests are waiting in.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 1;
    QTimer::singleShot(0, &app, [&] {
        rc = RUN_ALL_TESTS();
        // Requests that a test left in flight (a screen closed mid-call) still answer
        // from the loopback server: let them finish, as they would in the running
        // program, before the leak check counts their coroutine frames.
        QTimer::singleShot(kDrainMs, &app, [&] { QApplication::exit(rc); });
    });
    QApplication::exec();
    return rc;
}
