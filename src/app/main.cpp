#include "app/app_start.h"
#include "app/startup_probe.h"
#include "app/velto_app.h"
#include "core/core_providers.h"
#include "foundation/task_helper.h"
#include "crypto/ffi_keypair_service.h"
#include "crypto/kt_api_service.h"
#include "crypto/kt_gossip_service.h"
#include "platform/keychain_credential_store.h"
#include "platform/linux_local_notifications.h"
#include "platform/platform_plugins.h"
#include "ui/theme/velto_fonts.h"

#include <QDebug>
#include <memory>

using namespace velto;

namespace {

// The real platform layers behind the container's providers.
void installPlatformLayers(AppContainer &container)
{
    container.override<CredentialStore>("credentialStoreProvider", openCredentialStore());
    container.override<LocalNotifications>("localNotificationsProvider", std::make_shared<LinuxLocalNotifications>());
    AppContainer *c = &container;
    container.override<IdentityKeypairFactory>(
        "identityKeypairFactoryProvider",
        std::make_shared<IdentityKeypairFactory>(
            [c](const QString &storageKey) -> std::shared_ptr<IdentityKeypairService> {
                return std::make_shared<FfiKeypairService>(storageKey, secretStoreProvider(*c));
            }));
}

// The key-transparency consistency check against the service's log.
std::function<QCoro::Task<>()> ktConsistencyCheck(AppContainer &container)
{
    std::shared_ptr<PreferenceStore> prefs(&preferenceStoreProvider(container), [](PreferenceStore *) {});
    const RestOptions options = ktRestOptions(container.settings().apiBase());
    auto service = std::make_shared<KtGossipService>(std::make_shared<KtApiService>(options), nativeSignatureVerifier(),
                                                     configuredKtLogPublicKey(), prefs, options);
    return [service]() -> QCoro::Task<> { co_await service->checkConsistency(); };
}

QCoro::Task<> run(AppContainer &container, std::unique_ptr<VeltoApp> &root)
{
    StartOptions options;
    options.ktCheck = ktConsistencyCheck(container);
    root = co_await startApp(container, std::move(options));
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

    AppContainer container;
    installPlatformLayers(container);
    std::unique_ptr<VeltoApp> root;
    // Start-up runs until the native library loads on a pool thread; the fonts are
    // registered meanwhile, before the loop delivers the load's completion and the
    // root view is built with them.
    detach(run(container, root), QStringLiteral("zone.uncaught"));
    VeltoFonts::registerBundled();
    StartupProbe::mark("fonts");
    const int code = QApplication::exec();
    root.reset();
    return code;
}
