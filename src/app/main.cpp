#include "app/app_start.h"
#include "app/composition_root.h"
#include "app/startup_probe.h"
#include "app/ui/velto_app.h"
#include "foundation/task_helper.h"
#include "platform/platform_plugins.h"

#include <memory>

using namespace velto;

namespace {

QCoro::Task<> run(AppContainer &container, std::unique_ptr<VeltoApp> &root)
{
    root = co_await startApp(container, appStartOptions(container));
    root->resize(1100, 760);
    root->show();
}

} // namespace

int main(int argc, char **argv)
{
    StartupProbe::mark("main");
    VeltoApplication app(argc, argv);
    StartupProbe::installIfEnabled(); // scripts/bench-startup.sh; off unless VELTO_STARTUP_PROBE is set
    QCoreApplication::setOrganizationName(QStringLiteral("velto"));
    QCoreApplication::setApplicationName(QStringLiteral("velto"));
    registerPlatformPlugins(defaultPlatformPlugins());

    std::unique_ptr<AppContainer> container = buildAppContainer();
    std::unique_ptr<VeltoApp> root;
    // Start-up runs until the native library loads on a pool thread. The first frame
    // draws no text: the root view registers the bundled fonts right after it.
    detach(run(*container, root), QStringLiteral("zone.uncaught"));
    const int code = runEventLoop();
    root.reset();
    container.reset();
    return code;
}
