#include "profile/profile_providers.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "foundation/foundation_providers.h"
#include "profile/focus_mode_service.h"
#include "profile/open_profile_api_service.h"
#include "profile/ui/licence_registry.h"

#include <QPointer>

namespace velto {

std::shared_ptr<OpenProfileApiService> openProfileApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, openProfileApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildOpenProfileApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

FocusModeNotifier &focusModeProvider(AppContainer &c)
{
    return *c.get(focusModeProviderKey, [&c] {
        return std::make_shared<FocusModeNotifier>(
            preferenceStoreProvider(c), clockProvider(c), [] { return QTimeZone::systemTimeZone(); },
            focusActiveNowProvider(c));
    });
}

std::shared_ptr<CanaryTrust> canaryTrustProvider(AppContainer &c)
{
    return c.get(canaryTrustProviderKey, [] {
        return std::make_shared<CanaryTrust>(CanaryTrust{configuredCanaryPublicKey(), nativeSignatureVerifier()});
    });
}

std::shared_ptr<CanaryApiService> canaryApiServiceProvider(AppContainer &c)
{
    return c.get(canaryApiServiceProviderKey,
                 [&c] { return std::make_shared<CanaryApiService>(c.settings().apiBase()); });
}

AsyncProvider<CanaryStatement> &canaryProvider(AppContainer &c)
{
    return *c.get(canaryProviderKey, [&c] {
        auto api = canaryApiServiceProvider(c);
        return std::make_shared<AsyncProvider<CanaryStatement>>([api] { return api->fetchCanary(); });
    });
}

AsyncProvider<TransparencyReport> &transparencyProvider(AppContainer &c)
{
    return *c.get(transparencyProviderKey, [&c] {
        auto api = canaryApiServiceProvider(c);
        return std::make_shared<AsyncProvider<TransparencyReport>>([api] { return api->fetchTransparency(); });
    });
}

namespace {
QCoro::Task<CanarySignatureState> checkCanary(QPointer<AsyncProvider<CanaryStatement>> canary,
                                              std::shared_ptr<CanaryTrust> trust)
{
    if (!canary)
        throw StateError(QStringLiteral("canary provider disposed"));
    const CanaryStatement statement = co_await canary->future();
    co_return co_await verifyCanarySignature(statement, trust->configuredKey, trust->verify);
}
} // namespace

AsyncProvider<CanarySignatureState> &canarySignatureProvider(AppContainer &c)
{
    return *c.get(canarySignatureProviderKey, [&c] {
        QPointer<AsyncProvider<CanaryStatement>> canary(&canaryProvider(c));
        auto trust = canaryTrustProvider(c);
        auto made = std::make_shared<AsyncProvider<CanarySignatureState>>(
            [canary, trust] { return checkCanary(canary, trust); });
        // A reload of the canary checks the new statement too.
        QObject::connect(canary.data(), &ChangeNotifier::changed, made.get(), [canary, raw = made.get()] {
            if (canary && canary->value().isLoading())
                raw->reload();
        });
        return made;
    });
}

std::shared_ptr<LicenceRegistry> licenceRegistryProvider(AppContainer &c)
{
    return c.get(licenceRegistryProviderKey, [] { return std::make_shared<LicenceRegistry>(); });
}

} // namespace velto
