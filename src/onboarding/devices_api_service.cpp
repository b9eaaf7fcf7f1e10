/*
 * Reads and changes the device list of a space's account through a bearer-authorised REST client,
 * and shapes that list for the devices screen. DeviceInfo parses each entry and listDevices
 * fetches and parses the whole list. sortDevices, relativeLastSeen and devicePlatformLabel prepare
 * what the screen shows. DevicesListNotifier ties these together: it loads through a service
 * source called on each computation and refreshes after a revoke.
 */
#include "onboarding/devices_api_service.h"

#include "core/space_session_service.h"
#include "foundation/codec.h"
#include "onboarding/device_link_api_service.h"

#include <QPointer>
#include <QTimeZone>
#include <algorithm>

namespace velto {

DeviceInfo DeviceInfo::fromJson(const Json &json)
{
    const JsonReader r(json, "DeviceInfo");
    DeviceInfo d;
    d.deviceId = r.reqString("device_id");
    d.platform = r.reqString("platform");
    (void)r.reqString("created_at");
    d.isActive = r.boolOr("is_active", false);
    d.isCurrent = r.boolOr("is_current", false);
    d.lastSeenAt = r.optString("last_seen_at");
    return d;
}

QCoro::Task<QList<DeviceInfo>> DevicesApiService::listDevices() const
{
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/devices"), auth);
    QList<DeviceInfo> out;
    // A body made only of white space also counts as empty.
    if (response.body.trimmed().isEmpty())
        co_return out;
    // The body is parsed as secret-bearing, so a malformed body fails without being quoted.
    const Json list = parseSecretBearingJson(response.body, "device list");
    if (list.is_null())
        co_return out;
    if (!list.is_array())
        throw FormatError(QStringLiteral("device list: expected a JSON list"));
    for (const Json &entry : list)
        out.append(DeviceInfo::fromJson(entry));
    co_return out;
}

QCoro::Task<> DevicesApiService::revokeDevice(QString deviceId) const
{
    const HttpHeaders auth = bearer();
    const std::shared_ptr<const RestClient> http = client();
    co_await http->del(QStringLiteral("/devices/") + pathSegment(deviceId), std::nullopt, auth);
}

std::shared_ptr<DevicesApiService> buildDevicesApiService(VeltoSpace space, const SpaceSessionService &spaces,
                                                          RestOptions options)
{
    return std::make_shared<DevicesApiService>(AuthSessionFacade(spaces.sessionFor(space)), std::move(options));
}

QList<DeviceInfo> sortDevices(QList<DeviceInfo> devices)
{
    // Rank 0 is the current device, even a revoked one; 1 is an active device and 2 a revoked one.
    // The stable sort keeps the service's order within a rank, so revoked A, current B, active C
    // becomes B, C, A.
    auto rank = [](const DeviceInfo &d) { return d.isCurrent ? 0 : (d.isActive ? 1 : 2); };
    std::stable_sort(devices.begin(), devices.end(),
                     [&rank](const DeviceInfo &a, const DeviceInfo &b) { return rank(a) < rank(b); });
    return devices;
}

QString relativeLastSeen(const std::optional<QString> &lastSeenAt, const QDateTime &nowUtc)
{
    const QString prefix = QStringLiteral("마지막 활동: ");
    const QString justNow = prefix + QStringLiteral("방금");
    if (!lastSeenAt)
        return justNow;
    // The format with milliseconds is tried first, then plain ISO 8601. Text that neither accepts
    // is shown as just now, the same as an absent time.
    QDateTime at = QDateTime::fromString(*lastSeenAt, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(*lastSeenAt, Qt::ISODate);
    if (!at.isValid())
        return justNow;
    const qint64 seconds = at.toUTC().secsTo(nowUtc.toUTC());
    if (seconds < 60)
        return justNow; // under a minute, or in the future
    // Each unit is the one before it divided down: 90,000 seconds is 1,500 minutes, then 25 hours,
    // then 1 day. Months are whole 30-day blocks and years 365-day blocks, so 59 days gives 1
    // month and 400 days gives 1 year.
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return prefix + QString::number(minutes) + QStringLiteral("분 전");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return prefix + QString::number(hours) + QStringLiteral("시간 전");
    const qint64 days = hours / 24;
    if (days < 30)
        return prefix + QString::number(days) + QStringLiteral("일 전");
    if (days < 365)
        return prefix + QString::number(days / 30) + QStringLiteral("개월 전");
    return prefix + QString::number(days / 365) + QStringLiteral("년 전");
}

QString devicePlatformLabel(const QString &platform)
{
    const QString p = platform.toLower();
    if (p == QLatin1String("ios"))
        return QStringLiteral("iPhone");
    if (p == QLatin1String("android"))
        return QStringLiteral("Android");
    if (p == QLatin1String("windows"))
        return QStringLiteral("Windows");
    if (p == QLatin1String("macos"))
        return QStringLiteral("Mac");
    // This is reached only when none of the four known names matched. Any other name is returned
    // in its original case, so "Linux" stays "Linux".
    if (platform.isEmpty())
        return QStringLiteral("기기");
    return platform;
}

DevicesListNotifier::DevicesListNotifier(ServiceSource source)
    : AsyncProvider<QList<DeviceInfo>>([source]() -> QCoro::Task<QList<DeviceInfo>> {
          const std::shared_ptr<DevicesApiService> service = source();
          co_return co_await service->listDevices();
      }),
      m_source(std::move(source))
{}

QCoro::Task<> DevicesListNotifier::revokeAndRefresh(QString deviceId)
{
    // The notifier may be destroyed while the revoke is awaited, and the guard then skips the
    // refresh.
    QPointer<DevicesListNotifier> self(this);
    const std::shared_ptr<DevicesApiService> service = m_source();
    co_await service->revokeDevice(std::move(deviceId));
    if (self)
        self->refresh();
}

} // namespace velto
