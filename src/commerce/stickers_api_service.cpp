#include "commerce/stickers_api_service.h"
#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

#include <QUrl>

namespace velto {

namespace {
QString segment(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QList<StickerItem> stickersOf(const JsonReader &r)
{
    QList<StickerItem> out;
    if (const Json *list = r.optArray("stickers")) {
        out.reserve(qsizetype(list->size()));
        for (const Json &element : *list)
            out.append(StickerItem::fromJson(element));
    }
    return out;
}
} // namespace

StickerItem StickerItem::fromJson(const Json &json)
{
    const JsonReader r(json, "StickerItem");
    StickerItem out;
    out.stickerId = r.reqString("sticker_id");
    out.glyph = r.optString("glyph");
    out.imageUrl = r.optString("image_url");
    r.optString("label");
    return out;
}

OwnedPack OwnedPack::fromJson(const Json &json)
{
    const JsonReader r(json, "OwnedPack");
    r.reqString("pack_id");
    OwnedPack out;
    out.name = r.stringOr("name", QString());
    out.stickers = stickersOf(r);
    return out;
}

QCoro::Task<QList<OwnedPack>> StickersApiService::listOwned() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/stickers/owned"), auth);
    co_return readJsonList<OwnedPack>(response.body, "owned sticker packs", &OwnedPack::fromJson);
}

QCoro::Task<StickerItem> StickersApiService::resolveSticker(QString stickerId) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/stickers/items/") + segment(stickerId), auth);
    co_return StickerItem::fromJson(response.jsonObject("StickerItem"));
}

std::shared_ptr<StickersApiService> buildStickersApiService(VeltoSpace activeSpace, const SpaceSessionService &spaces,
                                                            RestOptions options)
{
    return std::make_shared<StickersApiService>(AuthSessionFacade(spaces.sessionFor(activeSpace)), std::move(options));
}

std::shared_ptr<StickersApiService> stickersApiServiceProvider(AppContainer &c)
{
    return spaceScoped(c, stickersApiServiceProviderKey, [&c](VeltoSpace space, const SpaceSessionService &spaces) {
        return buildStickersApiService(space, spaces, standardRestOptions(c.settings().apiBase()));
    });
}

AsyncProvider<QList<OwnedPack>> &ownedStickersProvider(AppContainer &c)
{
    AppContainer *container = &c;
    return *c.get(ownedStickersProviderKey, [container] {
        return std::make_shared<AsyncProvider<QList<OwnedPack>>>([container]() -> QCoro::Task<QList<OwnedPack>> {
            const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(*container);
            co_return co_await api->listOwned();
        });
    });
}

void disposeOwnedStickersProvider(AppContainer &c) { c.dispose(ownedStickersProviderKey); }

} // namespace velto
