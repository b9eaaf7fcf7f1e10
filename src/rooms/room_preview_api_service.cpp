/*
 * Reads a room's preview from JSON and fetches it for the active space. getPreview sends a GET
 * under the current login's bearer header and parses the reply object through fromJson. The
 * provider builds one service per space through spaceScoped.
 */
#include "rooms/room_preview_api_service.h"

#include "core/core_providers.h"
#include "core/space_scoped.h"

#include <QUrl>

namespace velto {

QString tierWireName(RoomIdentityTier tier)
{
    switch (tier) {
    case RoomIdentityTier::Gold:
        return QStringLiteral("gold");
    case RoomIdentityTier::Persona:
        return QStringLiteral("persona");
    case RoomIdentityTier::Incognito:
        // Falls through to the shared return, so any value outside the listed cases also maps to
        // "incognito".
        break;
    }
    return QStringLiteral("incognito");
}

int tierRank(const QString &tier)
{
    if (tier == QLatin1String("gold"))
        return 2;
    if (tier == QLatin1String("persona"))
        return 1;
    return 0;
}

RoomPreview RoomPreview::fromJson(const Json &json)
{
    const JsonReader r(json, "RoomPreview");
    RoomPreview out;
    // room_id is read as required but not kept.
    r.reqString("room_id");
    out.title = r.reqString("title");
    out.topic = r.optString("topic");
    out.memberCount = r.optNumberAsInt("member_count").value_or(0);
    out.minTrustTier = r.stringOr("min_trust_tier", out.minTrustTier);
    out.announcement = r.optString("announcement");
    const Json *trust = r.optObject("trust_breakdown");
    // An absent trust_breakdown is parsed as an empty object, so the breakdown still comes from
    // TrustBreakdown::fromJson.
    out.trustBreakdown = TrustBreakdown::fromJson(trust ? *trust : Json::object());
    if (const Json *recent = r.optArray("recent"))
        for (const Json &item : *recent)
            out.recent << (item.is_string() ? qs(item.get<std::string>()) : QString::fromUtf8(dumpJson(item)));
    // category and entry_mode are read only for their type check; their values are discarded.
    r.optString("category");
    r.optString("entry_mode");
    return out;
}

QCoro::Task<RoomPreview> RoomPreviewApiService::getPreview(QString roomId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    // Percent-encoding keeps the id inside one path segment, so "a/b" is sent as "a%2Fb".
    const RestResponse response = co_await http->get(
        QStringLiteral("/rooms/") + QString::fromLatin1(QUrl::toPercentEncoding(roomId)) + QStringLiteral("/preview"),
        auth);
    co_return RoomPreview::fromJson(response.jsonObject("RoomPreview"));
}

std::shared_ptr<RoomPreviewApiService> roomPreviewApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, roomPreviewApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return std::make_shared<RoomPreviewApiService>(AuthSessionFacade(spaces.sessionFor(space)),
                                                       standardRestOptions(c.settings().apiBase()));
    });
}

} // namespace velto
