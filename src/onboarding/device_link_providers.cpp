/*
 * Builds, on demand, the REST clients and lists used by the device and account screens, and keeps
 * each one in the container under its provider key. The space-scoped clients are rebuilt through
 * spaceScoped from the active space and its session service. The two lists compute by calling
 * those providers again, and the numbers list also reloads whenever the active space changes. The
 * last two functions pick the identity key that approves new devices and report whether this
 * device can load it.
 */
#include "onboarding/device_link_providers.h"

#include "core/core_providers.h"
#include "core/identity_keypair.h"
#include "core/rest_service.h"
#include "core/space_scoped.h"
#include "core/space_session_service.h"
#include "foundation/errors.h"
#include "onboarding/devices_api_service.h"
#include "onboarding/passkey_api_service.h"
#include "onboarding/recovery_api_service.h"

namespace velto {

std::shared_ptr<DevicesApiService> devicesApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, devicesApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildDevicesApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

DevicesListNotifier &devicesListProvider(AppContainer &c)
{
    // Each load calls devicesApiServiceProvider afresh, so it uses the client of whichever space
    // is active at that moment, not one fixed when the notifier was made.
    return *c.get(devicesListProviderKey, [&c] {
        AppContainer *container = &c;
        return std::make_shared<DevicesListNotifier>([container] { return devicesApiServiceProvider(*container); });
    });
}

std::shared_ptr<NumbersApiService> numbersApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, numbersApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildNumbersApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<QList<TelephonyNumber>> &numbersListProvider(AppContainer &c)
{
    using P = AsyncProvider<QList<TelephonyNumber>>;
    return *c.get(numbersListProviderKey, [&c] {
        AppContainer *container = &c;
        auto p = std::make_shared<P>([container]() -> QCoro::Task<QList<TelephonyNumber>> {
            const std::shared_ptr<NumbersApiService> service = numbersApiServiceProvider(*container);
            co_return co_await service->listNumbers();
        });
        P *raw = p.get();
        // The provider is the connection's context object, so the connection ends when the
        // provider is destroyed and a disposed list is never reloaded.
        QObject::connect(&activeSpaceProvider(c), &ChangeNotifier::changed, raw, [raw] { raw->reload(); });
        return p;
    });
}

std::shared_ptr<RecoveryApiService> recoveryApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, recoveryApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildRecoveryApiService(space, spaces, recoveryRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<PasskeyApiService> passkeyApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, passkeyApiServiceProviderKey, [&c](VeltoSpace, const SpaceSessionService &) {
        return std::make_shared<PasskeyApiService>(standardRestOptions(c.settings().apiBase()));
    });
}

std::shared_ptr<IdentityKeypairService> approvingKeypair(AppContainer &c)
{
    // The choice follows the space active at call time, and the result may be null;
    // holdsApprovingKey checks for that.
    return activeSpaceProvider(c).value() == VeltoSpace::Work ? spaceSessionServiceProvider(c)->workKeypairService()
                                                              : ffiKeypairServiceProvider(c);
}

QCoro::Task<bool> holdsApprovingKey(AppContainer &c)
{
    const std::shared_ptr<IdentityKeypairService> keypair = approvingKeypair(c);
    // A missing keypair service counts as not holding the key. A StateError while loading counts
    // the same way, and any other failure reaches the caller.
    if (!keypair)
        co_return false;
    try {
        co_return (co_await keypair->loadKeypair()).has_value();
    } catch (const StateError &) {
        co_return false; // an unreadable secret: no key to sign with
    }
}

} // namespace velto
