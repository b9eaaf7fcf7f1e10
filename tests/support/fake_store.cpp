#include "fake_store.h"
#include "fake_account.h"
#include "fake_media.h"
#include "fake_service.h"
#include "fake_stickers.h"
#include "foundation/codec.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>

namespace velto::test {

namespace {

const QString kMediaUriPrefix = QStringLiteral("gs://velto-fake-media/");

QString textOf(const Json &object, const char *key)
{
    return object.contains(key) && object[key].is_string() ? qs(object[key].get<std::string>()) : QString();
}

bool isContentType(const QString &type)
{
    static const QStringList types{QStringLiteral("emoticon"), QStringLiteral("webtoon_static"),
                                   QStringLiteral("video"), QStringLiteral("anime")};
    return types.contains(type);
}

// A whole number of a query parameter, or -1 when it is not one.
qint64 queryWhole(const QString &value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok && n >= 0 && !value.startsWith(QLatin1Char('+')) ? n : -1;
}

QByteArray encodedPicture(const char *format)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0x3a, 0x7b, 0xd5));
    QPainter p(&image);
    p.fillRect(16, 16, 32, 32, QColor(0xf2, 0xc1, 0x4e));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

Json stickerPackListed(const FakeStickerPack &p, bool owned)
{
    Json out = p.pack;
    if (!out.contains("sticker_count"))
        out["sticker_count"] = p.stickers.size();
    out["owned"] = owned;
    return out;
}

Json contentPackJson(const FakeContentPack &p)
{
    Json out = p.pack;
    out["asset_count"] = p.assets.size();
    return out;
}

bool visibleTo(const FakeContentPack &p, const QString &account)
{
    return p.ownerAccountId == account || textOf(p.pack, "status") == QLatin1String("published");
}

FakeResponse badRequest(const char *detail) { return FakeResponse::error(400, QString::fromLatin1(detail)); }

void installStickerShopRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/v1/stickers/packs"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        const QString scope = req.query.queryItemValue(QStringLiteral("scope"));
        if (scope != QLatin1String("store") && scope != QLatin1String("mine"))
            return badRequest("bad_scope");
        FakeStickerShop &shop = svc->state<FakeStickerShop>();
        const QStringList owned = shop.ownedBy.value(account->accountId);
        Json out = Json::array();
        for (const FakeStickerPack &p : shop.packs) {
            const bool listed = scope == QLatin1String("store") ? p.offered : p.creatorAccountId == account->accountId;
            if (listed)
                out.push_back(stickerPackListed(p, owned.contains(textOf(p.pack, "pack_id"))));
        }
        return FakeResponse::json(out);
    });
    service.route("GET", QStringLiteral("/v1/stickers/packs/:id"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeStickerShop &shop = svc->state<FakeStickerShop>();
        const QString id = req.params.value(QStringLiteral("id"));
        const FakeStickerPack *p = shop.byId(id);
        if (!p)
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        Json out = stickerPackListed(*p, shop.ownedBy.value(account->accountId).contains(id));
        out.erase("preview");
        out.erase("sticker_count");
        out["stickers"] = p->stickers;
        return FakeResponse::json(out);
    });
    service.route("POST", QStringLiteral("/v1/stickers/packs/:id/acquire"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeStickerShop &shop = svc->state<FakeStickerShop>();
        const QString id = req.params.value(QStringLiteral("id"));
        const FakeStickerPack *p = shop.byId(id);
        if (!p)
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        if (shop.acquireForbidden > 0) {
            --shop.acquireForbidden;
            return FakeResponse::error(403, QStringLiteral("forbidden"));
        }
        if (p->pack.value("price_krw", Json(0)).is_number() && p->pack.value("price_krw", Json(0)).get<double>() >= 1)
            return FakeResponse::error(409, QStringLiteral("not_free"));
        QStringList &owned = shop.ownedBy[account->accountId];
        if (!owned.contains(id))
            owned.append(id);
        return FakeResponse::empty(204);
    });
}

void installContentRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/v1/content/packs"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        static const QStringList known{QStringLiteral("content_type"), QStringLiteral("status"),
                                       QStringLiteral("owner"),        QStringLiteral("limit"),
                                       QStringLiteral("offset"),       QStringLiteral("sort")};
        QStringList seen;
        for (const auto &[key, value] : req.query.queryItems()) {
            if (!known.contains(key) || seen.contains(key))
                return badRequest("bad_query");
            seen << key;
        }
        const QString type = req.query.queryItemValue(QStringLiteral("content_type"));
        const QString status = req.query.queryItemValue(QStringLiteral("status"));
        const QString owner = req.query.queryItemValue(QStringLiteral("owner"));
        const QString sort = req.query.queryItemValue(QStringLiteral("sort"));
        const qint64 limit = queryWhole(req.query.queryItemValue(QStringLiteral("limit")));
        const qint64 offset = queryWhole(req.query.queryItemValue(QStringLiteral("offset")));
        if ((seen.contains(QStringLiteral("content_type")) && !isContentType(type)) ||
            (seen.contains(QStringLiteral("status")) && status != QLatin1String("published") &&
             status != QLatin1String("draft") && status != QLatin1String("archived")) ||
            (seen.contains(QStringLiteral("owner")) && owner != QLatin1String("me")) || limit < 1 || offset < 0 ||
            (sort != QLatin1String("latest") && sort != QLatin1String("weekly_top")))
            return badRequest("bad_query");
        FakeContent &content = svc->state<FakeContent>();
        QList<const FakeContentPack *> matching;
        for (const FakeContentPack &p : content.packs) {
            if (!visibleTo(p, account->accountId))
                continue;
            if (!type.isEmpty() && textOf(p.pack, "content_type") != type)
                continue;
            if (!status.isEmpty() && textOf(p.pack, "status") != status)
                continue;
            if (!owner.isEmpty() && p.ownerAccountId != account->accountId)
                continue;
            matching << &p;
        }
        const bool weekly = sort == QLatin1String("weekly_top");
        std::stable_sort(matching.begin(), matching.end(),
                         [weekly](const FakeContentPack *a, const FakeContentPack *b) {
                             if (weekly && a->weeklyDownloads != b->weeklyDownloads)
                                 return a->weeklyDownloads > b->weeklyDownloads;
                             return a->createdSeq > b->createdSeq;
                         });
        Json items = Json::array();
        for (qint64 i = offset; i < matching.size() && i < offset + limit; ++i)
            items.push_back(contentPackJson(*matching[i]));
        if (content.bareArray)
            return FakeResponse::json(items);
        Json out = Json::object();
        out["items"] = items;
        out["total"] = matching.size();
        return FakeResponse::json(out);
    });
    service.route("GET", QStringLiteral("/v1/content/packs/:id"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        const FakeContentPack *p = svc->state<FakeContent>().byId(req.params.value(QStringLiteral("id")));
        if (!p || !visibleTo(*p, account->accountId))
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        Json out = contentPackJson(*p);
        Json assets = Json::array();
        for (const FakeContentAsset &a : p->assets)
            assets.push_back(a.asset);
        out["assets"] = assets;
        return FakeResponse::json(out);
    });
    service.route("POST", QStringLiteral("/v1/content/packs"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return badRequest("bad_json");
        }
        if (!body.is_object() || !onlyKeys(body, {"name", "content_type", "description"}) || !isText(body, "name") ||
            textOf(body, "name").trimmed().isEmpty() || !isContentType(textOf(body, "content_type")) ||
            (body.contains("description") && !body["description"].is_string()))
            return badRequest("bad_pack");
        Json pack = Json::object();
        FakeContent &content = svc->state<FakeContent>();
        pack["pack_id"] = ss(QStringLiteral("cp-%1").arg(content.nextSeq));
        pack["name"] = body["name"];
        pack["content_type"] = body["content_type"];
        pack["status"] = "draft";
        pack["price_krw"] = 0;
        if (body.contains("description"))
            pack["description"] = body["description"];
        pack["creator_handle"] = ss(QStringLiteral("@") + account->accountId);
        FakeContentPack &made = addFakeContentPack(*svc, pack, account->accountId);
        return FakeResponse::json(contentPackJson(made), 201);
    });
    service.route("PATCH", QStringLiteral("/v1/content/packs/:id"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeContent &content = svc->state<FakeContent>();
        FakeContentPack *p = content.byId(req.params.value(QStringLiteral("id")));
        if (!p || !visibleTo(*p, account->accountId))
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        if (p->ownerAccountId != account->accountId)
            return FakeResponse::error(403, QStringLiteral("not_owner"));
        if (content.publishForbidden > 0) {
            --content.publishForbidden;
            return FakeResponse::error(403, QStringLiteral("forbidden"));
        }
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return badRequest("bad_json");
        }
        if (!body.is_object() || !onlyKeys(body, {"status", "price_krw", "rating"}) ||
            textOf(body, "status") != QLatin1String("published") || !body.contains("price_krw") ||
            !body["price_krw"].is_number_integer() || body["price_krw"].get<qint64>() < 0 || !isText(body, "rating"))
            return badRequest("bad_publish");
        p->pack["status"] = "published";
        p->pack["price_krw"] = body["price_krw"];
        p->pack["rating"] = body["rating"];
        return FakeResponse::json(contentPackJson(*p));
    });
    service.route("POST", QStringLiteral("/v1/content/packs/:id/assets"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeContent &content = svc->state<FakeContent>();
        FakeContentPack *p = content.byId(req.params.value(QStringLiteral("id")));
        if (!p || !visibleTo(*p, account->accountId))
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        if (p->ownerAccountId != account->accountId)
            return FakeResponse::error(403, QStringLiteral("not_owner"));
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return badRequest("bad_json");
        }
        if (!body.is_object() || !onlyKeys(body, {"glyph", "asset_uri"}) ||
            (body.contains("glyph") && !body["glyph"].is_string()) ||
            (body.contains("asset_uri") && !body["asset_uri"].is_string()) ||
            (!body.contains("glyph") && !body.contains("asset_uri")))
            return badRequest("bad_asset");
        FakeContentAsset asset;
        asset.asset["asset_id"] = ss(QStringLiteral("asset-%1").arg(content.nextSeq++));
        asset.asset["order"] = p->assets.size();
        if (body.contains("glyph"))
            asset.asset["glyph"] = body["glyph"];
        if (body.contains("asset_uri")) {
            const QString uri = textOf(body, "asset_uri");
            if (!uri.startsWith(kMediaUriPrefix))
                return badRequest("asset_uri_unknown");
            const auto &objects = svc->state<FakeMedia>().objects;
            const auto object = objects.constFind(uri.mid(kMediaUriPrefix.size()));
            if (object == objects.constEnd() || !object->finalized || !object->uploaded())
                return badRequest("asset_not_ready");
            if (object->ownerAccountId != account->accountId)
                return FakeResponse::error(403, QStringLiteral("asset_not_yours"));
            asset.mediaOwnerAccountId = object->ownerAccountId;
            const QString url = svc->origin() + QStringLiteral("/storage/") + pathSegment(object->mediaId);
            asset.asset[object->mime.startsWith(QLatin1String("video/")) ? "video_url" : "image_url"] = ss(url);
        }
        p->assets.append(asset);
        return FakeResponse::json(asset.asset, 201);
    });
    service.route("POST", QStringLiteral("/v1/content/packs/:id/report"), [svc](const FakeRequest &req) {
        const FakeAccount *account = svc->state<FakeAccounts>().byToken(req.bearer());
        if (!account)
            return FakeResponse::unauthorized();
        FakeContent &content = svc->state<FakeContent>();
        const QString id = req.params.value(QStringLiteral("id"));
        const FakeContentPack *p = content.byId(id);
        if (!p || !visibleTo(*p, account->accountId))
            return FakeResponse::error(404, QStringLiteral("pack_not_found"));
        Json body;
        try {
            body = req.json();
        } catch (const FormatError &) {
            return badRequest("bad_json");
        }
        static const QStringList reasons{QStringLiteral("inappropriate"), QStringLiteral("copyright"),
                                         QStringLiteral("spam"), QStringLiteral("other")};
        if (!body.is_object() || !onlyKeys(body, {"reason", "detail"}) || !reasons.contains(textOf(body, "reason")) ||
            (body.contains("detail") && !body["detail"].is_string()))
            return badRequest("bad_report");
        content.reports.append({account->accountId, id, body});
        return FakeResponse::empty(204);
    });
    service.route("GET", QStringLiteral("/v1/content/studio/analytics"), [svc](const FakeRequest &req) {
        if (!svc->state<FakeAccounts>().byToken(req.bearer()))
            return FakeResponse::unauthorized();
        const Json &analytics = svc->state<FakeContent>().analytics;
        if (!analytics.empty())
            return FakeResponse::json(analytics);
        return FakeResponse::json(parseJson(R"({"total_downloads":0,"by_type":{},"weekly":[]})"));
    });
}

void installPictureRoutes(FakeService &service)
{
    FakeService *svc = &service;
    service.route("GET", QStringLiteral("/fake-images/:name"), [svc](const FakeRequest &req) {
        const QString name = req.params.value(QStringLiteral("name"));
        if (name == QLatin1String("cover.png"))
            return FakeResponse::raw(200, fakeCoverPng(), "image/png");
        if (name == QLatin1String("cover.jpg"))
            return FakeResponse::raw(200, fakeCoverJpeg(), "image/jpeg");
        if (name == QLatin1String("broken.png"))
            return FakeResponse::raw(200, QByteArray("\x89PNG\r\n\x1a\n-not-a-picture", 23), "image/png");
        if (name == QLatin1String("slow.jpg")) {
            FakeStream stream;
            stream.steps.append({QByteArray(), svc->state<FakeContent>().slowMs});
            stream.steps.append({fakeCoverJpeg(), 0});
            return FakeResponse::streamed(std::move(stream), "image/jpeg");
        }
        return FakeResponse::error(404, QStringLiteral("no_picture"));
    });
}

} // namespace

FakeStickerPack *FakeStickerShop::byId(const QString &packId)
{
    for (FakeStickerPack &p : packs)
        if (textOf(p.pack, "pack_id") == packId)
            return &p;
    return nullptr;
}

FakeContentPack *FakeContent::byId(const QString &packId)
{
    for (FakeContentPack &p : packs)
        if (textOf(p.pack, "pack_id") == packId)
            return &p;
    return nullptr;
}

void addFakeStickerPack(FakeService &service, Json pack, Json stickers, const QString &creatorAccountId)
{
    FakeStickerPack p;
    p.pack = std::move(pack);
    p.stickers = std::move(stickers);
    p.creatorAccountId = creatorAccountId;
    p.offered = creatorAccountId.isEmpty();
    for (const Json &sticker : p.stickers)
        if (sticker.is_object() && isText(sticker, "sticker_id"))
            service.state<FakeStickers>().items.insert(textOf(sticker, "sticker_id"), sticker);
    service.state<FakeStickerShop>().packs.append(std::move(p));
}

FakeContentPack &addFakeContentPack(FakeService &service, Json pack, const QString &owner, Json assets)
{
    FakeContent &content = service.state<FakeContent>();
    FakeContentPack p;
    p.pack = std::move(pack);
    p.ownerAccountId = owner;
    p.createdSeq = content.nextSeq++;
    for (const Json &asset : assets)
        p.assets.append(FakeContentAsset{asset, {}});
    content.packs.append(std::move(p));
    return content.packs.last();
}

QByteArray fakeCoverPng()
{
    static const QByteArray bytes = encodedPicture("PNG");
    return bytes;
}

QByteArray fakeCoverJpeg()
{
    static const QByteArray bytes = encodedPicture("JPEG");
    return bytes;
}

// The caller's acquired packs, as the owned list answers them.
Json fakeAcquiredStickerPacks(FakeService &service, const QString &accountId)
{
    Json out = Json::array();
    FakeStickerShop &shop = service.state<FakeStickerShop>();
    for (const QString &id : shop.ownedBy.value(accountId)) {
        if (const FakeStickerPack *p = shop.byId(id)) {
            Json owned = Json::object();
            owned["pack_id"] = p->pack["pack_id"];
            owned["name"] = p->pack.value("name", Json(""));
            owned["stickers"] = p->stickers;
            out.push_back(owned);
        }
    }
    return out;
}

void installStoreFakeRoutes(FakeService &service)
{
    installStickerShopRoutes(service);
    installContentRoutes(service);
    installPictureRoutes(service);
}

} // namespace velto::test
