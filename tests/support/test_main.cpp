// Test main: a QApplication on the offscreen platform; the tests run from inside
// its live event loop, so sockets, timers and coroutines behave as in the app.
#include <QApplication>
#include <QTimer>
#include <gtest/gtest.h>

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
        QApplication::exit(rc);
    });
    QApplication::exec();
    return rc;
}
