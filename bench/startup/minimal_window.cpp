// The smallest Qt Widgets program that the start-up benchmark compares the
// application with: one window of the application's first-window size holding one
// label, with the same start-up probe.
#include "app/startup_probe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    velto::StartupProbe::mark("main");
    QApplication app(argc, argv);
    velto::StartupProbe::installIfEnabled();
    QLabel window(QStringLiteral("VELTO"));
    window.setWindowTitle(QStringLiteral("VELTO"));
    window.setAlignment(Qt::AlignCenter);
    window.resize(1100, 760);
    window.show();
    return QApplication::exec();
}
