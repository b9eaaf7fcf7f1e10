#pragma once
// What a room shows before joining it: its title, size, topic, announcement, trust
// split and a few recent texts, from the service's preview call.
#include "core/rest_service.h"
#include "foundation/app_container.h"
#include "rooms/rooms_api_service.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>
#include <optional>

namespace velto {

// The identity a user joins a room under, in index order.
enum class RoomIdentityTier { Gold, Persona, Incognito };
QString tierWireName(RoomIdentityTier tier);
// Floor ranks: "incognito" 0, "persona" 1, "gold" 2; any other value 0.
int tierRank(const QString &tier);

struct RoomPreview {
    QString title;
    std::optional<QString> topic;
    qint64 memberCount = 0;
    QString minTrustTier = QStringLiteral("incognito");
    std::optional<QString> announcement;
    TrustBreakdown trustBreakdown;
    // Each element as text: a string as it is, anything else in its printed form.
    QStringList recent;

    bool operator==(const RoomPreview &) const = default;
    static RoomPreview fromJson(const Json &json);
};

class RoomPreviewApiService : public RestService {
public:
    using RestService::RestService;
    // GET /rooms/{id}/preview.
    virtual QCoro::Task<RoomPreview> getPreview(QString roomId) const;
};

// Kept; rebuilt over the new login when the active space or its login changes.
VELTO_PROVIDER_KEY(roomPreviewApiServiceProvider, SpaceScoped<RoomPreviewApiService>);
std::shared_ptr<RoomPreviewApiService> roomPreviewApiServiceProvider(AppContainer &c);

} // namespace velto
