#pragma once
// Providers of device linking, the device list, phone numbers, the recovery key and
// the passkey options. The REST clients follow the active space's login; the two
// lists are auto-disposed: they leave the container when their last screen goes
// (see `ProviderWatch`), so the next screen loads them afresh.
#include "foundation/app_container.h"
#include "foundation/async_value.h"
#include "foundation/provider_watch.h"
#include "onboarding/numbers_api_service.h"

#include <QCoroTask>
#include <QList>
#include <memory>

namespace velto {

class DeviceLinkApiService;
class DeviceLinkService;
class DevicesApiService;
class DevicesListNotifier;
class IdentityKeypairService;
class NumbersApiService;
class PasskeyApiService;
class RecoveryApiService;
template <class T>
struct SpaceScoped;

// The device-link client: no bearer (the approving call takes the login's own).
VELTO_PROVIDER_KEY(deviceLinkApiServiceProvider, DeviceLinkApiService);
std::shared_ptr<DeviceLinkApiService> deviceLinkApiServiceProvider(AppContainer &c);
// Both ends of linking a desktop, over that client (see device_link_service.h).
VELTO_PROVIDER_KEY(deviceLinkServiceProvider, DeviceLinkService);
std::shared_ptr<DeviceLinkService> deviceLinkServiceProvider(AppContainer &c);

VELTO_PROVIDER_KEY(devicesApiServiceProvider, SpaceScoped<DevicesApiService>);
std::shared_ptr<DevicesApiService> devicesApiServiceProvider(AppContainer &c);
VELTO_PROVIDER_KEY(devicesListProvider, DevicesListNotifier);
DevicesListNotifier &devicesListProvider(AppContainer &c);

VELTO_PROVIDER_KEY(numbersApiServiceProvider, SpaceScoped<NumbersApiService>);
std::shared_ptr<NumbersApiService> numbersApiServiceProvider(AppContainer &c);
// Loads again by itself when the active login changes (core/login_scope.h).
VELTO_PROVIDER_KEY(numbersListProvider, AsyncProvider<QList<TelephonyNumber>>);
AsyncProvider<QList<TelephonyNumber>> &numbersListProvider(AppContainer &c);

// Throws the "No active session — recoveryApiServiceProvider requires
// authentication" state error when the active space has no login.
VELTO_PROVIDER_KEY(recoveryApiServiceProvider, SpaceScoped<RecoveryApiService>);
std::shared_ptr<RecoveryApiService> recoveryApiServiceProvider(AppContainer &c);

// Rebuilt with the active space like the others, but it holds no session.
VELTO_PROVIDER_KEY(passkeyApiServiceProvider, SpaceScoped<PasskeyApiService>);
std::shared_ptr<PasskeyApiService> passkeyApiServiceProvider(AppContainer &c);

// The identity key that approves a new device for the active space's account (the
// work key while work is active).
std::shared_ptr<IdentityKeypairService> approvingKeypair(AppContainer &c);
// Whether this device holds that key. A desktop linked to a phone holds none: its
// login came from the phone, and new devices are approved there.
QCoro::Task<bool> holdsApprovingKey(AppContainer &c);
// What a device without the key says in place of approving.
inline const QString kApproveOnPhone =
    QStringLiteral("새 기기는 휴대폰에서 승인해요. 이 컴퓨터는 휴대폰에 연결된 기기라서 다른 기기를 승인할 수 "
                   "없어요. 휴대폰에서 연결된 기기 → 기기 추가를 열고 새 기기의 QR 코드를 스캔해 주세요.");

} // namespace velto
