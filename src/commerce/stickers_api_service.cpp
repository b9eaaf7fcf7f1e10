#include "commerce/stickers_api_service.h"
#include "commerce/commerce_ids.h"
#include "core/core_providers.h"
#include "core/login_scope.h"
#include "core/space_scoped.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

#include <QHash>
#include <QUrl>

namespace velto {

struct PackDetailFamily {
    QHash<QString, std::shared_ptr<AsyncProvider<PackDetail>>> details;
};

namespace {

QString stickerPackPath(const QString &packId)
{
    return QStringLiteral("/stickers/packs/") + commerceIdSegment(packId, "pack id");
}

// A number cut toward zero, 0 when absent.
qint64 wholeOr0(const JsonReader &r, const char *key) { return r.optNumberAsInt(key).value_or(0); }

QStringList previewOf(const JsonReader &r)
{
    QStringList out;
    if (const Json *list = r.optArray("preview")) {
        out.reserve(qsizetype(list->size()));
        for (const Json &element : *list) {
            if (!element.is_string())
                r.fail("preview", "array of text");
            out.append(QString::fromStdString(element.get<std::string>()));
        }
    }
    return out;
}

// The provider reloads as the other identity when the active login changes; the
// connection goes with the provider.
template <class T>
void followActiveLogin(AppContainer &c, AsyncProvider<T> *provider)
{
    QObject::connect(&activeLoginProvider(c), &ChangeNotifier::changed, provider, [provider] { provider->reload(); });
}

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

StorePack StorePack::fromJson(const Json &json)
{
    const JsonReader r(json, "StorePack");
    StorePack out;
    out.packId = r.reqString("pack_id");
    r.optString("code");
    out.name = r.stringOr("name", QString());
    out.description = r.optString("description");
    r.optBool("is_premium");
    out.priceKrw = wholeOr0(r, "price_krw");
    out.stickerCount = wholeOr0(r, "sticker_count");
    out.preview = previewOf(r);
    out.owned = r.boolOr("owned", false);
    r.optBool("is_mine");
    out.status = r.stringOr("status", QStringLiteral("official"));
    return out;
}

PackDetail PackDetail::fromJson(const Json &json)
{
    const JsonReader r(json, "PackDetail");
    r.reqString("pack_id");
    PackDetail out;
    out.name = r.stringOr("name", QString());
    out.description = r.optString("description");
    r.optBool("is_premium");
    out.priceKrw = wholeOr0(r, "price_krw");
    out.owned = r.boolOr("owned", false);
    r.optBool("is_mine");
    r.optString("status");
    out.stickers = stickersOf(r);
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

QCoro::Task<QList<StorePack>> StickersApiService::listPacks(QString scope) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response =
        co_await http->get(QStringLiteral("/stickers/packs?scope=") + commerceQueryValue(scope), auth);
    co_return readJsonList<StorePack>(response.body, "sticker packs", &StorePack::fromJson);
}

QCoro::Task<PackDetail> StickersApiService::getPack(QString packId) const
{
    const QString path = stickerPackPath(packId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(path, auth);
    co_return PackDetail::fromJson(response.jsonObject("PackDetail"));
}

QCoro::Task<> StickersApiService::acquire(QString packId) const
{
    const QString path = stickerPackPath(packId) + QStringLiteral("/acquire");
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->post(path, std::nullopt, auth);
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
    const QString path = QStringLiteral("/stickers/items/") + commerceIdSegment(stickerId, "sticker id");
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(path, auth);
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
        auto provider =
            std::make_shared<AsyncProvider<QList<OwnedPack>>>([container]() -> QCoro::Task<QList<OwnedPack>> {
                const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(*container);
                co_return co_await api->listOwned();
            });
        followActiveLogin(*container, provider.get());
        return provider;
    });
}

void disposeOwnedStickersProvider(AppContainer &c) { c.dispose(ownedStickersProviderKey); }

namespace {

std::shared_ptr<AsyncProvider<QList<StorePack>>> packListOf(AppContainer &c, QString scope)
{
    AppContainer *container = &c;
    auto provider =
        std::make_shared<AsyncProvider<QList<StorePack>>>([container, scope]() -> QCoro::Task<QList<StorePack>> {
            const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(*container);
            co_return co_await api->listPacks(scope);
        });
    followActiveLogin(c, provider.get());
    return provider;
}

} // namespace

AsyncProvider<QList<StorePack>> &storePacksProvider(AppContainer &c)
{
    return *c.get(storePacksProviderKey, [&c] { return packListOf(c, QStringLiteral("store")); });
}

void disposeStorePacksProvider(AppContainer &c) { c.dispose(storePacksProviderKey); }

AsyncProvider<QList<StorePack>> &myPacksProvider(AppContainer &c)
{
    return *c.get(myPacksProviderKey, [&c] { return packListOf(c, QStringLiteral("mine")); });
}

void disposeMyPacksProvider(AppContainer &c) { c.dispose(myPacksProviderKey); }

AsyncProvider<PackDetail> &packDetailProvider(AppContainer &c, const QString &packId)
{
    auto family = c.get(packDetailProviderKey, [] { return std::make_shared<PackDetailFamily>(); });
    auto &slot = family->details[packId];
    if (!slot) {
        AppContainer *container = &c;
        slot = std::make_shared<AsyncProvider<PackDetail>>([container, packId]() -> QCoro::Task<PackDetail> {
            const std::shared_ptr<StickersApiService> api = stickersApiServiceProvider(*container);
            co_return co_await api->getPack(packId);
        });
        followActiveLogin(c, slot.get());
    }
    return *slot;
}

void disposePackDetailProvider(AppContainer &c, const QString &packId)
{
    if (const auto family = c.peek(packDetailProviderKey))
        family->details.remove(packId);
}

void invalidateAfterAcquisition(AppContainer &c, const QString &packId)
{
    if (const auto family = c.peek(packDetailProviderKey))
        if (const auto detail = family->details.value(packId))
            detail->invalidate();
    if (const auto store = c.peek(storePacksProviderKey))
        store->invalidate();
    if (const auto owned = c.peek(ownedStickersProviderKey))
        owned->invalidate();
}

} // namespace velto
