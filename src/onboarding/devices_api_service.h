#pragma once
// The devices of the active space's account: listed, marked as the one in use or
// revoked, and revoked on request.
#include "core/auth_session.h"
#include "core/rest_service.h"
#include "foundation/async_value.h"
#include "foundation/json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class SpaceSessionService;

struct DeviceInfo {
    QString deviceId;
    QString platform;
    bool isActive = false; // false: revoked
    bool isCurrent = false;
    std::optional<QString> lastSeenAt; // ISO 8601, as the service wrote it

    bool operator==(const DeviceInfo &) const = default;

    // "device_id", "platform" and "created_at" must be text (the last is not kept);
    // "is_active" and "is_current" booleans or absent (false); "last_seen_at" text or
    // absent. Anything else is a FormatError.
    static DeviceInfo fromJson(const Json &json);
};

class DevicesApiService : public RestService {
public:
    DevicesApiService(AuthSessionFacade auth, RestOptions options) : RestService(std::move(auth), std::move(options)) {}

    // GET /devices: a list (an empty body or null is an empty list), in the order
    // received; one bad entry fails the whole list.
    QCoro::Task<QList<DeviceInfo>> listDevices() const;
    // DELETE /devices/{id}.
    QCoro::Task<> revokeDevice(QString deviceId) const;
};

// The service over the login of `space` (none: every call fails with the missing
// token's state error).
std::shared_ptr<DevicesApiService> buildDevicesApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options);

// The order of the list: the device in use first, then the active ones, then the
// revoked ones; otherwise as the service sent them.
QList<DeviceInfo> sortDevices(QList<DeviceInfo> devices);

// "마지막 활동: …" for a last activity at `lastSeenAt` (a time without an offset is
// local time), seen at `nowUtc`; every unit is cut towards zero.
QString relativeLastSeen(const std::optional<QString> &lastSeenAt, const QDateTime &nowUtc);

// The label of a device platform on the device screens ("ios" → "iPhone", ...);
// compared in lower case; an unknown platform is shown as written, an empty one
// as "기기".
QString devicePlatformLabel(const QString &platform);

// The device list of the active space's account, as the connected-devices screen
// watches it. Each computation reads the current devices client.
class DevicesListNotifier : public AsyncProvider<QList<DeviceInfo>> {
public:
    using ServiceSource = std::function<std::shared_ptr<DevicesApiService>()>;
    explicit DevicesListNotifier(ServiceSource source);

    // Loading (without the earlier list), then the list or the failure.
    void refresh() { reload(); }
    // Revokes, then refreshes; a failed revoke reaches the caller and refreshes nothing.
    QCoro::Task<> revokeAndRefresh(QString deviceId);

private:
    ServiceSource m_source;
};

} // namespace velto
