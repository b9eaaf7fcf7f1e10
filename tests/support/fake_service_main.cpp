// The fake service as a program of its own, so the application can be tried on
// one machine: REST on 127.0.0.1:8000 and the websocket on 127.0.0.1:8001 unless
// told otherwise.
#include "fake_chain.h"
#include "fake_dev_area_pages.h"
#include "fake_devices.h"
#include "fake_service.h"
#include "fake_tool_model.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velto-fake-service"));
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption httpPort(QStringLiteral("http-port"), QStringLiteral("REST port"), QStringLiteral("port"),
                                QStringLiteral("8000"));
    QCommandLineOption wsPort(QStringLiteral("ws-port"), QStringLiteral("websocket port"), QStringLiteral("port"),
                              QStringLiteral("8001"));
    parser.addOption(httpPort);
    parser.addOption(wsPort);
    parser.process(app);

    velto::test::FakeService::Options options;
    options.httpPort = static_cast<quint16>(parser.value(httpPort).toUInt());
    options.wsPort = static_cast<quint16>(parser.value(wsPort).toUInt());
    options.quiet = false;
    velto::test::FakeService service(options);
    // Local runs have no phone: this page approves a desktop's code as a demo account.
    velto::test::installDevLinkPage(service);
    // The assistant's vendors answer like a model that uses the to-do and publish tools.
    velto::test::installScriptedToolModels(service);
    // The wallet's balances: this page funds an address on the fake chain.
    velto::test::installChainDevPage(service);
    // What no client sets up for itself: staff roles, managers, orders, gifts, care days.
    velto::test::installAreaDevPages(service);
    if (!service.start()) {
        std::fprintf(stderr, "velto-fake-service: cannot listen on the requested ports\n");
        return 1;
    }
    std::fprintf(stderr, "velto-fake-service: link a desktop at %s/dev/link\n", qPrintable(service.origin()));
    std::fprintf(stderr, "velto-fake-service: fund a wallet at %s/dev/chain\n", qPrintable(service.origin()));
    std::fprintf(stderr, "velto-fake-service: staff, managers, orders, gifts, care days at %s/dev/areas\n",
                 qPrintable(service.origin()));
    return QCoreApplication::exec();
}
