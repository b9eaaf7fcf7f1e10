#include "commerce/content_api_service.h"
#include "commerce/commerce_ids.h"
#include "core/core_providers.h"
#include "core/space_scoped.h"
#include "foundation/json_list.h"
#include "foundation/rest_client.h"

#include <algorithm>
#include <string>

namespace velto {

namespace {

QString contentPackPath(const QString &packId)
{
    return QStringLiteral("/content/packs/") + commerceIdSegment(packId, "content pack id");
}

qint64 contentWhole(const JsonReader &r, const char *key) { return r.optNumberAsInt(key).value_or(0); }

QList<ContentPack> contentPacksOf(const Json &list)
{
    QList<ContentPack> out;
    out.reserve(qsizetype(list.size()));
    for (const Json &element : list)
        out.append(ContentPack::fromJson(element));
    return out;
}

std::string utf8(const QString &text) { return text.toStdString(); }

} // namespace

ContentPack ContentPack::fromJson(const Json &json)
{
    const JsonReader r(json, "ContentPack");
    ContentPack out;
    out.packId = r.reqString("pack_id");
    out.name = r.stringOr("name", QString());
    out.contentType = r.stringOr("content_type", content_wire::emoticon);
    out.status = r.stringOr("status", QStringLiteral("draft"));
    r.optString("rating");
    out.priceKrw = contentWhole(r, "price_krw");
    out.assetCount = contentWhole(r, "asset_count");
    out.description = r.optString("description");
    out.coverUrl = r.optString("cover_url");
    out.creatorHandle = r.optString("creator_handle");
    return out;
}

ContentAsset ContentAsset::fromJson(const Json &json)
{
    const JsonReader r(json, "ContentAsset");
    ContentAsset out;
    out.assetId = r.reqString("asset_id");
    out.order = contentWhole(r, "order");
    out.glyph = r.optString("glyph");
    out.imageUrl = r.optString("image_url");
    r.optString("video_url");
    return out;
}

ContentPackDetail ContentPackDetail::fromJson(const Json &json)
{
    ContentPackDetail out;
    out.pack = ContentPack::fromJson(json);
    const JsonReader r(json, "ContentPackDetail");
    if (const Json *assets = r.optArray("assets")) {
        out.assets.reserve(qsizetype(assets->size()));
        for (const Json &element : *assets)
            out.assets.append(ContentAsset::fromJson(element));
    }
    std::stable_sort(out.assets.begin(), out.assets.end(),
                     [](const ContentAsset &a, const ContentAsset &b) { return a.order < b.order; });
    return out;
}

WeeklyRow WeeklyRow::fromJson(const Json &json)
{
    const JsonReader r(json, "WeeklyRow");
    return WeeklyRow{r.stringOr("week_label", QString()), contentWhole(r, "downloads")};
}

StudioAnalytics StudioAnalytics::fromJson(const Json &json)
{
    const JsonReader r(json, "StudioAnalytics");
    StudioAnalytics out;
    out.totalDownloads = contentWhole(r, "total_downloads");
    if (const Json *byType = r.optObject("by_type")) {
        // Each value is read as any number field is: a number, cut toward zero; null
        // or another type fails the whole answer.
        const JsonReader counts(*byType, "StudioAnalytics.by_type");
        for (auto it = byType->begin(); it != byType->end(); ++it) {
            const std::string &key = it.key();
            if (it.value().is_null())
                counts.fail(key.c_str(), "a number");
            out.byType.append({QString::fromStdString(key), *counts.optNumberAsInt(key.c_str())});
        }
    }
    if (const Json *weekly = r.optArray("weekly")) {
        out.weekly.reserve(qsizetype(weekly->size()));
        for (const Json &element : *weekly)
            out.weekly.append(WeeklyRow::fromJson(element));
    }
    return out;
}

QString ContentApiService::listingPath(const std::optional<QString> &contentType, int limit,
                                       const ContentListQuery &query)
{
    QStringList parts;
    if (contentType)
        parts << QStringLiteral("content_type=") + commerceQueryValue(*contentType);
    if (query.published)
        parts << QStringLiteral("status=published");
    if (query.myPacks)
        parts << QStringLiteral("owner=me");
    parts << QStringLiteral("limit=") + QString::number(limit);
    parts << QStringLiteral("offset=") + QString::number(query.offset);
    parts << QStringLiteral("sort=") + commerceQueryValue(query.sort);
    return QStringLiteral("/content/packs?") + parts.join(QLatin1Char('&'));
}

ContentPacksPage ContentApiService::pageFromBody(const QByteArray &body)
{
    const Json json = parseJson(body, JsonLimits::reply());
    ContentPacksPage page;
    if (json.is_array()) {
        page.items = contentPacksOf(json);
        page.total = page.items.size();
    } else if (json.is_object()) {
        const JsonReader r(json, "ContentPacksPage");
        if (const Json *items = r.optArray("items"))
            page.items = contentPacksOf(*items);
        page.total = r.optNumberAsInt("total").value_or(page.items.size());
    } else {
        throw FormatError(QStringLiteral("content packs: expected a JSON list or object"));
    }
    return page;
}

Json ContentApiService::createBody(const QString &name, const QString &contentType,
                                   const std::optional<QString> &description)
{
    Json body = Json::object();
    body["name"] = utf8(name);
    body["content_type"] = utf8(contentType);
    if (description && !description->isEmpty())
        body["description"] = utf8(*description);
    return body;
}

Json ContentApiService::publishBody(qint64 priceKrw, const QString &rating)
{
    Json body = Json::object();
    body["status"] = "published";
    body["price_krw"] = priceKrw;
    body["rating"] = utf8(rating);
    return body;
}

Json ContentApiService::assetBody(const std::optional<QString> &assetUri, const std::optional<QString> &glyph)
{
    Json body = Json::object();
    if (glyph)
        body["glyph"] = utf8(*glyph);
    if (assetUri)
        body["asset_uri"] = utf8(*assetUri);
    return body;
}

Json ContentApiService::reportBody(const QString &reason, const std::optional<QString> &detail)
{
    Json body = Json::object();
    body["reason"] = utf8(reason);
    if (detail && !detail->isEmpty())
        body["detail"] = utf8(*detail);
    return body;
}

QCoro::Task<ContentPacksPage> ContentApiService::getContentPacks(std::optional<QString> contentType, int limit,
                                                                 ContentListQuery query) const
{
    const QString path = listingPath(contentType, limit, query);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(path, auth);
    co_return pageFromBody(response.body);
}

QCoro::Task<ContentPackDetail> ContentApiService::getContentPackDetail(QString packId) const
{
    const QString path = contentPackPath(packId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(path, auth);
    co_return ContentPackDetail::fromJson(response.jsonObject("ContentPackDetail"));
}

QCoro::Task<ContentPack> ContentApiService::createContentPack(QString name, QString contentType,
                                                              std::optional<QString> description) const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response =
        co_await http->post(QStringLiteral("/content/packs"), createBody(name, contentType, description), auth);
    co_return ContentPack::fromJson(response.jsonObject("ContentPack"));
}

QCoro::Task<ContentPack> ContentApiService::updateContentPack(QString packId, qint64 priceKrw, QString rating) const
{
    const QString path = contentPackPath(packId);
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->patch(path, publishBody(priceKrw, rating), auth);
    co_return ContentPack::fromJson(response.jsonObject("ContentPack"));
}

QCoro::Task<> ContentApiService::addPackAsset(QString packId, std::optional<QString> assetUri,
                                              std::optional<QString> glyph) const
{
    const QString path = contentPackPath(packId) + QStringLiteral("/assets");
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->post(path, assetBody(assetUri, glyph), auth);
}

QCoro::Task<> ContentApiService::reportPack(QString packId, QString reason, std::optional<QString> detail) const
{
    const QString path = contentPackPath(packId) + QStringLiteral("/report");
    const HttpHeaders auth = bearer();
    const auto http = client();
    co_await http->post(path, reportBody(reason, detail), auth);
}

QCoro::Task<StudioAnalytics> ContentApiService::getStudioAnalytics() const
{
    const HttpHeaders auth = bearer();
    const auto http = client();
    const RestResponse response = co_await http->get(QStringLiteral("/content/studio/analytics"), auth);
    co_return StudioAnalytics::fromJson(response.jsonObject("StudioAnalytics"));
}

std::shared_ptr<ContentApiService> contentApiServiceProvider(AppContainer &c)
{
    const QString base = c.settings().apiBase();
    return lifeScoped(c, contentApiServiceProviderKey, [base](AuthSessionFacade auth) {
        return std::make_shared<ContentApiService>(std::move(auth), standardRestOptions(base));
    });
}

} // namespace velto
